#compdef ravonotes

_ravonotes() {
  local curcontext="$curcontext" state line
  typeset -A opt_args
  _arguments -C \
    '(- *)'{-h,--help}'[Show help information.]' \
    '(- *)'{-v,--version}'[Show the version.]' \
    '--data-dir=:path:_files -/' \
    '--generate-completion-script=:shell:(zsh bash fish)' \
    '1: :->command' \
    '*:: :->args' && return

  case $state in
    command)
      compadd -- help list search cat show outline search-in create append edit overwrite tags attachments pin trash archive restore app mcp-server
      ;;
    args)
      case $words[1] in
        help)
          compadd -- all list search cat show outline search-in create append edit overwrite tags attachments pin trash archive restore app mcp-server
          ;;
        list) _arguments '-s=:sort: ' '--sort=:sort: ' '-n=:limit: ' '--limit=:limit: ' '-o=:offset: ' '--offset=:offset: ' '-l=:location:(notes trash archive all)' '--location=:location:(notes trash archive all)' '--tag=:tag: ' '--count' '--format=:format:(tsv csv json)' '--fields=:fields: ' '--data-dir=:path:_files -/' ;;
        search) _arguments '-q=:query: ' '--query=:query: ' '-s=:sort: ' '--sort=:sort: ' '-n=:limit: ' '--limit=:limit: ' '-o=:offset: ' '--offset=:offset: ' '-l=:location:(notes trash archive all)' '--location=:location:(notes trash archive all)' '--count' '--format=:format:(tsv csv json)' '--fields=:fields: ' '--data-dir=:path:_files -/' ;;
        cat) _arguments '-t=:title: ' '--title=:title: ' '--section=:section: ' '-o=:offset: ' '--offset=:offset: ' '-n=:limit: ' '--limit=:limit: ' '--format=:format:(tsv csv json)' '--data-dir=:path:_files -/' ;;
        show) _arguments '-t=:title: ' '--title=:title: ' '--format=:format:(tsv csv json)' '--fields=:fields: ' '--data-dir=:path:_files -/' ;;
        outline) _arguments '-t=:title: ' '--title=:title: ' '--section=:section: ' '--format=:format:(tsv csv json)' '--fields=:fields: ' '--data-dir=:path:_files -/' ;;
        search-in) _arguments '-t=:title: ' '--title=:title: ' '-s=:string: ' '--string=:string: ' '--find=:string: ' '--context=:context: ' '-n=:limit: ' '--limit=:limit: ' '--section=:section: ' '--count' '--format=:format:(tsv csv json)' '--fields=:fields: ' '--data-dir=:path:_files -/' ;;
        create) _arguments '-c=:content: ' '--content=:content: ' '--tags=:tags: ' '--template=:template: ' '--if-not-exists' '--format=:format:(tsv csv json)' '--fields=:fields: ' '--data-dir=:path:_files -/' ;;
        append) _arguments '-t=:title: ' '--title=:title: ' '-c=:content: ' '--content=:content: ' '--position=:position:(beginning end)' '--section=:section: ' '--no-update-modified' '--data-dir=:path:_files -/' ;;
        edit) _arguments '-t=:title: ' '--title=:title: ' '--section=:section: ' '--find=:find: ' '--replace=:replace: ' '--insert-after=:insert-after: ' '--insert-before=:insert-before: ' '--delete' '--all' '--ignore-case' '--word' '--no-update-modified' '--force' '--data-dir=:path:_files -/' ;;
        overwrite) _arguments '-t=:title: ' '--title=:title: ' '-c=:content: ' '--content=:content: ' '--base=:base: ' '--section=:section: ' '--no-update-modified' '--force' '--data-dir=:path:_files -/' ;;
        tags)
          if (( CURRENT == 2 )); then
            compadd -- list add remove rename delete
            return
          fi
          case $words[2] in
            list) _arguments '-t=:title: ' '--title=:title: ' '--count' '--format=:format:(tsv csv json)' '--fields=:fields: ' '--data-dir=:path:_files -/' ;;
            add) _arguments '-t=:title: ' '--title=:title: ' '--data-dir=:path:_files -/' ;;
            remove) _arguments '-t=:title: ' '--title=:title: ' '--data-dir=:path:_files -/' ;;
            rename) _arguments '--from=:from: ' '--to=:to: ' '--force' '--data-dir=:path:_files -/' ;;
            delete) _arguments '--name=:name: ' '--data-dir=:path:_files -/' ;;
          esac
          ;;
        attachments)
          if (( CURRENT == 2 )); then
            compadd -- list add add-url delete save
            return
          fi
          case $words[2] in
            list) _arguments '-t=:title: ' '--title=:title: ' '--format=:format:(tsv csv json)' '--fields=:fields: ' '--data-dir=:path:_files -/' ;;
            add) _arguments '-t=:title: ' '--title=:title: ' '-f=:filename: ' '--filename=:filename: ' '--no-update-modified' '--data-dir=:path:_files -/' ;;
            add-url) _arguments '-t=:title: ' '--title=:title: ' '-u=:url: ' '--url=:url: ' '-f=:filename: ' '--filename=:filename: ' '--no-update-modified' '--data-dir=:path:_files -/' ;;
            delete) _arguments '-t=:title: ' '--title=:title: ' '-f=:filename: ' '--filename=:filename: ' '--no-update-modified' '--data-dir=:path:_files -/' ;;
            save) _arguments '-t=:title: ' '--title=:title: ' '-f=:filename: ' '--filename=:filename: ' '--data-dir=:path:_files -/' ;;
          esac
          ;;
        pin)
          if (( CURRENT == 2 )); then
            compadd -- list add remove
            return
          fi
          case $words[2] in
            list) _arguments '-t=:title: ' '--title=:title: ' '--format=:format:(tsv csv json)' '--fields=:fields: ' '--data-dir=:path:_files -/' ;;
            add) _arguments '-t=:title: ' '--title=:title: ' '--data-dir=:path:_files -/' ;;
            remove) _arguments '-t=:title: ' '--title=:title: ' '--data-dir=:path:_files -/' ;;
          esac
          ;;
        trash) _arguments '-t=:title: ' '--title=:title: ' '--data-dir=:path:_files -/' ;;
        archive) _arguments '-t=:title: ' '--title=:title: ' '--data-dir=:path:_files -/' ;;
        restore) _arguments '-t=:title: ' '--title=:title: ' '--data-dir=:path:_files -/' ;;
        app)
          if (( CURRENT == 2 )); then
            compadd -- open get-selection
            return
          fi
          case $words[2] in
            open) _arguments '-t=:title: ' '--title=:title: ' '--header=:header: ' '--edit' '--new-window' '--float' '--selection-text=:selection-text: ' '--selection-offset=:selection-offset: ' '--selection-length=:selection-length: ' '--data-dir=:path:_files -/' ;;
            get-selection) _arguments '--format=:format:(tsv csv json)' '--fields=:fields: ' '--data-dir=:path:_files -/' ;;
          esac
          ;;
        mcp-server) _arguments '--only-tags=:only-tags: ' '--exclude-tags=:exclude-tags: ' '--data-dir=:path:_files -/' ;;
      esac
      ;;
  esac
}

_ravonotes "$@"
