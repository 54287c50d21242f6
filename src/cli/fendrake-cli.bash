# SPDX-License-Identifier: MIT
# bash completion for fendrake-cli
_fendrake_cli() {
  local cur prev
  COMPREPLY=()
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  local commands="search schedule show types help"
  local options="--json --coverage --log-level --settings --no-progress --help --version"
  local search_flags="--computers --range --name --text --case-sensitive --no-subfolders --in-zip
    --only-archives --created --changed --opened --last-days --last-months --between --min-size
    --max-size --attr --type --report --copy-to --move-to --delete-found --yes --save --user
    --password-file --threads --stop-after --wins"

  case $prev in
    --settings|--password-file|--coverage)
      COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --save)
      COMPREPLY=($(compgen -f -X '!*.so' -- "$cur") $(compgen -d -- "$cur")); return ;;
    --copy-to|--move-to)
      COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --report)
      COMPREPLY=($(compgen -W "txt: csv: html:" -- "$cur")); compopt -o nospace 2>/dev/null; return ;;
    --log-level)
      COMPREPLY=($(compgen -W "0 1 2 3" -- "$cur")); return ;;
    --type)
      local IFS=$'\n'
      COMPREPLY=($(compgen -W "$(fendrake-cli types 2>/dev/null | cut -f1)" -- "$cur")); return ;;
    --computers|--range|--name|--text|--last-days|--last-months|--between|--min-size|--max-size|--attr|--user|--threads|--stop-after|--wins)
      return ;;
  esac

  local word command=
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case $word in search|schedule|show|types|help) command=$word; break ;; esac
  done
  if [[ $cur == -* ]]; then
    case $command in
      search|'') COMPREPLY=($(compgen -W "$options $search_flags" -- "$cur")) ;;
      *) COMPREPLY=($(compgen -W "$options" -- "$cur")) ;;
    esac
    return
  fi
  case $command in
    '') COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
    search|show) COMPREPLY=($(compgen -f -X '!*.so' -- "$cur") $(compgen -d -- "$cur")) ;;
  esac
}
complete -F _fendrake_cli fendrake-cli
