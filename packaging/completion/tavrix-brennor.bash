# bash completion for tavrix-cli and brennor-cli, and the options of the windows tavrix and
# brennor.
# The commands and options come from the program's own --help, so they never fall out of
# step with it; --reader-port and --reader complete what `list` prints right now (list opens
# no reader, so this is quick), with the options on the line that shape the simulated readers.

# The option lines of a help text as "NAME VALUE" (VALUE empty for a flag), one a line.
_tavrix_brennor_options() {
  "$1" ${2:+"$2"} --help 2>/dev/null | awk '
    /^  -/ {
      sub(/^  /, ""); sub(/  .*/, "")
      n = split($0, w, " "); value = (n > 1) ? w[2] : ""
      m = split(w[1], names, ",")
      for (i = 1; i <= m; i++) print names[i], value
    }'
}

_tavrix_brennor_commands() {
  "$1" --help 2>/dev/null |
    awk '/^Commands:$/ { on = 1; next } on && /^$/ { on = 0 } on && /^  [a-z]/ { print $1 }'
}

_tavrix_brennor() {
  local cur prev program words cword
  # A location holds colons (usb-0000:00:14.0-2): keep them inside the word where
  # bash-completion can.
  if declare -F _get_comp_words_by_ref >/dev/null; then
    _get_comp_words_by_ref -n : cur prev words cword
  else
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur="${words[cword]}"
    prev="${words[cword-1]}"
  fi
  program="${words[0]}"
  COMPREPLY=()

  local commands global
  commands="$(_tavrix_brennor_commands "$program")"
  global="$(_tavrix_brennor_options "$program")"

  # The command on the line, and the options that shape the simulated readers (for list).
  local command="" i word value_word
  local -a sim=()
  for ((i = 1; i < cword; i++)); do
    word="${words[i]}"
    value_word="$(awk -v o="$word" '$1 == o { print $2 }' <<<"$global")"
    case "$word" in
      # The state file is written when a run ends: completing must not replace it.
      --sim-state | --sim-card) ((i++)); continue ;;
      --simulate | --sim-*)
        sim+=("$word")
        if [[ -n "$value_word" ]]; then
          ((i++))
          sim+=("${words[i]}")
        fi
        continue ;;
      -*)
        [[ -n "$value_word" ]] && ((i++))
        continue ;;
    esac
    if [[ -z "$command" ]] && grep -qxF -- "$word" <<<"$commands"; then command="$word"; fi
  done

  local options="$global"
  [[ -n "$command" ]] && options+=$'\n'"$(_tavrix_brennor_options "$program" "$command")"

  # The value of the option before the cursor.
  value_word="$(awk -v o="$prev" '$1 == o { print $2; exit }' <<<"$options")"
  if [[ -n "$value_word" ]]; then
    case "$prev" in
      --reader-port)
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$("$program" "${sim[@]}" list 2>/dev/null |
          awk -F'\t' 'NF >= 3 && $3 != "" { print $3 }')" -- "$cur"))
        declare -F __ltrim_colon_completions >/dev/null && __ltrim_colon_completions "$cur"
        return ;;
      --reader)
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$("$program" "${sim[@]}" list 2>/dev/null |
          awk -F'\t' 'NF >= 3 { print $2 }')" -- "$cur"))
        return ;;
      --save) _tavrix_brennor_files cfg "$cur"; return ;;
      --replay) _tavrix_brennor_files rec "$cur"; return ;;
    esac
    case "$value_word" in
      FILE) _tavrix_brennor_files "" "$cur" ;;
      *"|"*) COMPREPLY=($(compgen -W "${value_word//|/ }" -- "$cur")) ;;
    esac
    return
  fi

  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$(awk '{ print $1 }' <<<"$options")" -- "$cur"))
    return
  fi
  case "$command" in
    "") COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
    load) _tavrix_brennor_files cfg "$cur" ;;
    flash) _tavrix_brennor_files cvok "$cur" ;;
  esac
}

# File names, those with the extension given (and folders, to walk into) when one is.
_tavrix_brennor_files() {
  local IFS=$'\n' cur="$2"
  compopt -o filenames 2>/dev/null
  if [[ -n "${1:-}" ]]; then
    COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X "!*.$1" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

complete -F _tavrix_brennor tavrix-cli brennor-cli tavrix brennor
