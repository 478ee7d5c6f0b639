# bash completion for ravonotes

_ravonotes() {
  local cur prev cmd sub i word
  COMPREPLY=()
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"

  case "$prev" in
    --data-dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --generate-completion-script) COMPREPLY=($(compgen -W "zsh bash fish" -- "$cur")); return ;;
    --format) COMPREPLY=($(compgen -W "tsv csv json" -- "$cur")); return ;;
    --location) COMPREPLY=($(compgen -W "notes trash archive all" -- "$cur")); return ;;
    --position) COMPREPLY=($(compgen -W "beginning end" -- "$cur")); return ;;
  esac

  cmd=""; sub=""
  for (( i = 1; i < COMP_CWORD; i++ )); do
    word="${COMP_WORDS[i]}"
    case "$word" in
      --data-dir) (( i++ )); continue ;;
      -*) continue ;;
    esac
    if [[ -z "$cmd" ]]; then cmd="$word"; elif [[ -z "$sub" ]]; then sub="$word"; fi
  done

  if [[ -z "$cmd" ]]; then
    COMPREPLY=($(compgen -W "help --help --version --data-dir --generate-completion-script list search cat show outline search-in create append edit overwrite tags attachments pin trash archive restore app mcp-server" -- "$cur"))
    return
  fi

  case "$cmd" in
    help) COMPREPLY=($(compgen -W "all list search cat show outline search-in create append edit overwrite tags attachments pin trash archive restore app mcp-server" -- "$cur")) ;;
    list) COMPREPLY=($(compgen -W "-s --sort -n --limit -o --offset -l --location --tag --count --format --fields --data-dir -h --help" -- "$cur")) ;;
    search) COMPREPLY=($(compgen -W "-q --query -s --sort -n --limit -o --offset -l --location --count --format --fields --data-dir -h --help" -- "$cur")) ;;
    cat) COMPREPLY=($(compgen -W "-t --title --section -o --offset -n --limit --format --data-dir -h --help" -- "$cur")) ;;
    show) COMPREPLY=($(compgen -W "-t --title --format --fields --data-dir -h --help" -- "$cur")) ;;
    outline) COMPREPLY=($(compgen -W "-t --title --section --format --fields --data-dir -h --help" -- "$cur")) ;;
    search-in) COMPREPLY=($(compgen -W "-t --title -s --string --find --context -n --limit --section --count --format --fields --data-dir -h --help" -- "$cur")) ;;
    create) COMPREPLY=($(compgen -W "-c --content --tags --template --if-not-exists --format --fields --data-dir -h --help" -- "$cur")) ;;
    append) COMPREPLY=($(compgen -W "-t --title -c --content --position --section --no-update-modified --data-dir -h --help" -- "$cur")) ;;
    edit) COMPREPLY=($(compgen -W "-t --title --section --find --replace --insert-after --insert-before --delete --all --ignore-case --word --no-update-modified --force --data-dir -h --help" -- "$cur")) ;;
    overwrite) COMPREPLY=($(compgen -W "-t --title -c --content --base --section --no-update-modified --force --data-dir -h --help" -- "$cur")) ;;
    tags)
      case "$sub" in
        list) COMPREPLY=($(compgen -W "-t --title --count --format --fields --data-dir -h --help" -- "$cur")) ;;
        add) COMPREPLY=($(compgen -W "-t --title --data-dir -h --help" -- "$cur")) ;;
        remove) COMPREPLY=($(compgen -W "-t --title --data-dir -h --help" -- "$cur")) ;;
        rename) COMPREPLY=($(compgen -W "--from --to --force --data-dir -h --help" -- "$cur")) ;;
        delete) COMPREPLY=($(compgen -W "--name --data-dir -h --help" -- "$cur")) ;;
        *) COMPREPLY=($(compgen -W "list add remove rename delete --help" -- "$cur")) ;;
      esac
      ;;
    attachments)
      case "$sub" in
        list) COMPREPLY=($(compgen -W "-t --title --format --fields --data-dir -h --help" -- "$cur")) ;;
        add) COMPREPLY=($(compgen -W "-t --title -f --filename --no-update-modified --data-dir -h --help" -- "$cur")) ;;
        add-url) COMPREPLY=($(compgen -W "-t --title -u --url -f --filename --no-update-modified --data-dir -h --help" -- "$cur")) ;;
        delete) COMPREPLY=($(compgen -W "-t --title -f --filename --no-update-modified --data-dir -h --help" -- "$cur")) ;;
        save) COMPREPLY=($(compgen -W "-t --title -f --filename --data-dir -h --help" -- "$cur")) ;;
        *) COMPREPLY=($(compgen -W "list add add-url delete save --help" -- "$cur")) ;;
      esac
      ;;
    pin)
      case "$sub" in
        list) COMPREPLY=($(compgen -W "-t --title --format --fields --data-dir -h --help" -- "$cur")) ;;
        add) COMPREPLY=($(compgen -W "-t --title --data-dir -h --help" -- "$cur")) ;;
        remove) COMPREPLY=($(compgen -W "-t --title --data-dir -h --help" -- "$cur")) ;;
        *) COMPREPLY=($(compgen -W "list add remove --help" -- "$cur")) ;;
      esac
      ;;
    trash) COMPREPLY=($(compgen -W "-t --title --data-dir -h --help" -- "$cur")) ;;
    archive) COMPREPLY=($(compgen -W "-t --title --data-dir -h --help" -- "$cur")) ;;
    restore) COMPREPLY=($(compgen -W "-t --title --data-dir -h --help" -- "$cur")) ;;
    app)
      case "$sub" in
        open) COMPREPLY=($(compgen -W "-t --title --header --edit --new-window --float --selection-text --selection-offset --selection-length --data-dir -h --help" -- "$cur")) ;;
        get-selection) COMPREPLY=($(compgen -W "--format --fields --data-dir -h --help" -- "$cur")) ;;
        *) COMPREPLY=($(compgen -W "open get-selection --help" -- "$cur")) ;;
      esac
      ;;
    mcp-server) COMPREPLY=($(compgen -W "--only-tags --exclude-tags --data-dir -h --help" -- "$cur")) ;;
  esac
}

complete -F _ravonotes ravonotes
