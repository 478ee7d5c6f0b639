# fish completion for ravonotes

complete -c ravonotes -f
complete -c ravonotes -s h -l help -d 'Show help information'
complete -c ravonotes -s v -l version -d 'Show the version'
complete -c ravonotes -l data-dir -r -F -d 'Use the library in this folder'
complete -c ravonotes -l generate-completion-script -x -a 'zsh bash fish'

complete -c ravonotes -n 'not __fish_seen_subcommand_from help list search cat show outline search-in create append edit overwrite tags attachments pin trash archive restore app mcp-server' -a 'help list search cat show outline search-in create append edit overwrite tags attachments pin trash archive restore app mcp-server'
complete -c ravonotes -n '__fish_seen_subcommand_from help' -a 'all list search cat show outline search-in create append edit overwrite tags attachments pin trash archive restore app mcp-server'
complete -c ravonotes -n '__fish_seen_subcommand_from app; and not __fish_seen_subcommand_from open get-selection' -a 'open get-selection'
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and not __fish_seen_subcommand_from list add add-url delete save' -a 'list add add-url delete save'
complete -c ravonotes -n '__fish_seen_subcommand_from pin; and not __fish_seen_subcommand_from list add remove' -a 'list add remove'
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and not __fish_seen_subcommand_from list add remove rename delete' -a 'list add remove rename delete'

complete -c ravonotes -n '__fish_seen_subcommand_from list; and not __fish_seen_subcommand_from app attachments pin tags' -s s -l sort -r
complete -c ravonotes -n '__fish_seen_subcommand_from list; and not __fish_seen_subcommand_from app attachments pin tags' -s n -l limit -r
complete -c ravonotes -n '__fish_seen_subcommand_from list; and not __fish_seen_subcommand_from app attachments pin tags' -s o -l offset -r
complete -c ravonotes -n '__fish_seen_subcommand_from list; and not __fish_seen_subcommand_from app attachments pin tags' -s l -l location -x -a 'notes trash archive all'
complete -c ravonotes -n '__fish_seen_subcommand_from list; and not __fish_seen_subcommand_from app attachments pin tags' -l tag -r
complete -c ravonotes -n '__fish_seen_subcommand_from list; and not __fish_seen_subcommand_from app attachments pin tags' -l count
complete -c ravonotes -n '__fish_seen_subcommand_from list; and not __fish_seen_subcommand_from app attachments pin tags' -l format -x -a 'tsv csv json'
complete -c ravonotes -n '__fish_seen_subcommand_from list; and not __fish_seen_subcommand_from app attachments pin tags' -l fields -r
complete -c ravonotes -n '__fish_seen_subcommand_from list; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from search; and not __fish_seen_subcommand_from app attachments pin tags' -s q -l query -r
complete -c ravonotes -n '__fish_seen_subcommand_from search; and not __fish_seen_subcommand_from app attachments pin tags' -s s -l sort -r
complete -c ravonotes -n '__fish_seen_subcommand_from search; and not __fish_seen_subcommand_from app attachments pin tags' -s n -l limit -r
complete -c ravonotes -n '__fish_seen_subcommand_from search; and not __fish_seen_subcommand_from app attachments pin tags' -s o -l offset -r
complete -c ravonotes -n '__fish_seen_subcommand_from search; and not __fish_seen_subcommand_from app attachments pin tags' -s l -l location -x -a 'notes trash archive all'
complete -c ravonotes -n '__fish_seen_subcommand_from search; and not __fish_seen_subcommand_from app attachments pin tags' -l count
complete -c ravonotes -n '__fish_seen_subcommand_from search; and not __fish_seen_subcommand_from app attachments pin tags' -l format -x -a 'tsv csv json'
complete -c ravonotes -n '__fish_seen_subcommand_from search; and not __fish_seen_subcommand_from app attachments pin tags' -l fields -r
complete -c ravonotes -n '__fish_seen_subcommand_from search; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from cat; and not __fish_seen_subcommand_from app attachments pin tags' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from cat; and not __fish_seen_subcommand_from app attachments pin tags' -l section -r
complete -c ravonotes -n '__fish_seen_subcommand_from cat; and not __fish_seen_subcommand_from app attachments pin tags' -s o -l offset -r
complete -c ravonotes -n '__fish_seen_subcommand_from cat; and not __fish_seen_subcommand_from app attachments pin tags' -s n -l limit -r
complete -c ravonotes -n '__fish_seen_subcommand_from cat; and not __fish_seen_subcommand_from app attachments pin tags' -l format -x -a 'tsv csv json'
complete -c ravonotes -n '__fish_seen_subcommand_from cat; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from show; and not __fish_seen_subcommand_from app attachments pin tags' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from show; and not __fish_seen_subcommand_from app attachments pin tags' -l format -x -a 'tsv csv json'
complete -c ravonotes -n '__fish_seen_subcommand_from show; and not __fish_seen_subcommand_from app attachments pin tags' -l fields -r
complete -c ravonotes -n '__fish_seen_subcommand_from show; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from outline; and not __fish_seen_subcommand_from app attachments pin tags' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from outline; and not __fish_seen_subcommand_from app attachments pin tags' -l section -r
complete -c ravonotes -n '__fish_seen_subcommand_from outline; and not __fish_seen_subcommand_from app attachments pin tags' -l format -x -a 'tsv csv json'
complete -c ravonotes -n '__fish_seen_subcommand_from outline; and not __fish_seen_subcommand_from app attachments pin tags' -l fields -r
complete -c ravonotes -n '__fish_seen_subcommand_from outline; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from search-in; and not __fish_seen_subcommand_from app attachments pin tags' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from search-in; and not __fish_seen_subcommand_from app attachments pin tags' -s s -l string -r
complete -c ravonotes -n '__fish_seen_subcommand_from search-in; and not __fish_seen_subcommand_from app attachments pin tags' -l find -r
complete -c ravonotes -n '__fish_seen_subcommand_from search-in; and not __fish_seen_subcommand_from app attachments pin tags' -l context -r
complete -c ravonotes -n '__fish_seen_subcommand_from search-in; and not __fish_seen_subcommand_from app attachments pin tags' -s n -l limit -r
complete -c ravonotes -n '__fish_seen_subcommand_from search-in; and not __fish_seen_subcommand_from app attachments pin tags' -l section -r
complete -c ravonotes -n '__fish_seen_subcommand_from search-in; and not __fish_seen_subcommand_from app attachments pin tags' -l count
complete -c ravonotes -n '__fish_seen_subcommand_from search-in; and not __fish_seen_subcommand_from app attachments pin tags' -l format -x -a 'tsv csv json'
complete -c ravonotes -n '__fish_seen_subcommand_from search-in; and not __fish_seen_subcommand_from app attachments pin tags' -l fields -r
complete -c ravonotes -n '__fish_seen_subcommand_from search-in; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from create; and not __fish_seen_subcommand_from app attachments pin tags' -s c -l content -r
complete -c ravonotes -n '__fish_seen_subcommand_from create; and not __fish_seen_subcommand_from app attachments pin tags' -l tags -r
complete -c ravonotes -n '__fish_seen_subcommand_from create; and not __fish_seen_subcommand_from app attachments pin tags' -l template -r
complete -c ravonotes -n '__fish_seen_subcommand_from create; and not __fish_seen_subcommand_from app attachments pin tags' -l if-not-exists
complete -c ravonotes -n '__fish_seen_subcommand_from create; and not __fish_seen_subcommand_from app attachments pin tags' -l format -x -a 'tsv csv json'
complete -c ravonotes -n '__fish_seen_subcommand_from create; and not __fish_seen_subcommand_from app attachments pin tags' -l fields -r
complete -c ravonotes -n '__fish_seen_subcommand_from create; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from append; and not __fish_seen_subcommand_from app attachments pin tags' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from append; and not __fish_seen_subcommand_from app attachments pin tags' -s c -l content -r
complete -c ravonotes -n '__fish_seen_subcommand_from append; and not __fish_seen_subcommand_from app attachments pin tags' -l position -x -a 'beginning end'
complete -c ravonotes -n '__fish_seen_subcommand_from append; and not __fish_seen_subcommand_from app attachments pin tags' -l section -r
complete -c ravonotes -n '__fish_seen_subcommand_from append; and not __fish_seen_subcommand_from app attachments pin tags' -l no-update-modified
complete -c ravonotes -n '__fish_seen_subcommand_from append; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from edit; and not __fish_seen_subcommand_from app attachments pin tags' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from edit; and not __fish_seen_subcommand_from app attachments pin tags' -l section -r
complete -c ravonotes -n '__fish_seen_subcommand_from edit; and not __fish_seen_subcommand_from app attachments pin tags' -l find -r
complete -c ravonotes -n '__fish_seen_subcommand_from edit; and not __fish_seen_subcommand_from app attachments pin tags' -l replace -r
complete -c ravonotes -n '__fish_seen_subcommand_from edit; and not __fish_seen_subcommand_from app attachments pin tags' -l insert-after -r
complete -c ravonotes -n '__fish_seen_subcommand_from edit; and not __fish_seen_subcommand_from app attachments pin tags' -l insert-before -r
complete -c ravonotes -n '__fish_seen_subcommand_from edit; and not __fish_seen_subcommand_from app attachments pin tags' -l delete
complete -c ravonotes -n '__fish_seen_subcommand_from edit; and not __fish_seen_subcommand_from app attachments pin tags' -l all
complete -c ravonotes -n '__fish_seen_subcommand_from edit; and not __fish_seen_subcommand_from app attachments pin tags' -l ignore-case
complete -c ravonotes -n '__fish_seen_subcommand_from edit; and not __fish_seen_subcommand_from app attachments pin tags' -l word
complete -c ravonotes -n '__fish_seen_subcommand_from edit; and not __fish_seen_subcommand_from app attachments pin tags' -l no-update-modified
complete -c ravonotes -n '__fish_seen_subcommand_from edit; and not __fish_seen_subcommand_from app attachments pin tags' -l force
complete -c ravonotes -n '__fish_seen_subcommand_from edit; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from overwrite; and not __fish_seen_subcommand_from app attachments pin tags' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from overwrite; and not __fish_seen_subcommand_from app attachments pin tags' -s c -l content -r
complete -c ravonotes -n '__fish_seen_subcommand_from overwrite; and not __fish_seen_subcommand_from app attachments pin tags' -l base -r
complete -c ravonotes -n '__fish_seen_subcommand_from overwrite; and not __fish_seen_subcommand_from app attachments pin tags' -l section -r
complete -c ravonotes -n '__fish_seen_subcommand_from overwrite; and not __fish_seen_subcommand_from app attachments pin tags' -l no-update-modified
complete -c ravonotes -n '__fish_seen_subcommand_from overwrite; and not __fish_seen_subcommand_from app attachments pin tags' -l force
complete -c ravonotes -n '__fish_seen_subcommand_from overwrite; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from list' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from list' -l count
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from list' -l format -x -a 'tsv csv json'
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from list' -l fields -r
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from list' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from add' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from add' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from remove' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from remove' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from rename' -l from -r
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from rename' -l to -r
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from rename' -l force
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from rename' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from delete' -l name -r
complete -c ravonotes -n '__fish_seen_subcommand_from tags; and __fish_seen_subcommand_from delete' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from list' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from list' -l format -x -a 'tsv csv json'
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from list' -l fields -r
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from list' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from add' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from add' -s f -l filename -r
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from add' -l no-update-modified
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from add' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from add-url' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from add-url' -s u -l url -r
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from add-url' -s f -l filename -r
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from add-url' -l no-update-modified
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from add-url' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from delete' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from delete' -s f -l filename -r
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from delete' -l no-update-modified
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from delete' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from save' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from save' -s f -l filename -r
complete -c ravonotes -n '__fish_seen_subcommand_from attachments; and __fish_seen_subcommand_from save' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from pin; and __fish_seen_subcommand_from list' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from pin; and __fish_seen_subcommand_from list' -l format -x -a 'tsv csv json'
complete -c ravonotes -n '__fish_seen_subcommand_from pin; and __fish_seen_subcommand_from list' -l fields -r
complete -c ravonotes -n '__fish_seen_subcommand_from pin; and __fish_seen_subcommand_from list' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from pin; and __fish_seen_subcommand_from add' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from pin; and __fish_seen_subcommand_from add' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from pin; and __fish_seen_subcommand_from remove' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from pin; and __fish_seen_subcommand_from remove' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from trash; and not __fish_seen_subcommand_from app attachments pin tags' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from trash; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from archive; and not __fish_seen_subcommand_from app attachments pin tags' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from archive; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from restore; and not __fish_seen_subcommand_from app attachments pin tags' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from restore; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from app; and __fish_seen_subcommand_from open' -s t -l title -r
complete -c ravonotes -n '__fish_seen_subcommand_from app; and __fish_seen_subcommand_from open' -l header -r
complete -c ravonotes -n '__fish_seen_subcommand_from app; and __fish_seen_subcommand_from open' -l edit
complete -c ravonotes -n '__fish_seen_subcommand_from app; and __fish_seen_subcommand_from open' -l new-window
complete -c ravonotes -n '__fish_seen_subcommand_from app; and __fish_seen_subcommand_from open' -l float
complete -c ravonotes -n '__fish_seen_subcommand_from app; and __fish_seen_subcommand_from open' -l selection-text -r
complete -c ravonotes -n '__fish_seen_subcommand_from app; and __fish_seen_subcommand_from open' -l selection-offset -r
complete -c ravonotes -n '__fish_seen_subcommand_from app; and __fish_seen_subcommand_from open' -l selection-length -r
complete -c ravonotes -n '__fish_seen_subcommand_from app; and __fish_seen_subcommand_from open' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from app; and __fish_seen_subcommand_from get-selection' -l format -x -a 'tsv csv json'
complete -c ravonotes -n '__fish_seen_subcommand_from app; and __fish_seen_subcommand_from get-selection' -l fields -r
complete -c ravonotes -n '__fish_seen_subcommand_from app; and __fish_seen_subcommand_from get-selection' -l data-dir -r -F
complete -c ravonotes -n '__fish_seen_subcommand_from mcp-server; and not __fish_seen_subcommand_from app attachments pin tags' -l only-tags -r
complete -c ravonotes -n '__fish_seen_subcommand_from mcp-server; and not __fish_seen_subcommand_from app attachments pin tags' -l exclude-tags -r
complete -c ravonotes -n '__fish_seen_subcommand_from mcp-server; and not __fish_seen_subcommand_from app attachments pin tags' -l data-dir -r -F
