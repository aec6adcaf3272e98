#compdef tavrix-cli brennor-cli tavrix brennor
# zsh completion for tavrix-cli and brennor-cli (and the windows' options). The commands and options come from the
# program's own --help; --reader-port and --reader complete what `list` prints right now (list
# opens no reader), with the options on the line that shape the simulated readers.

_tavrix_brennor_options() {  # "NAME VALUE" lines of the program's (or a command's) --help
  $1 ${2:+$2} --help 2>/dev/null | awk '
    /^  -/ {
      sub(/^  /, ""); sub(/  .*/, "")
      n = split($0, w, " "); value = (n > 1) ? w[2] : ""
      m = split(w[1], names, ",")
      for (i = 1; i <= m; i++) print names[i], value
    }'
}

_tavrix_brennor() {
  local program=$words[1] prev=$words[CURRENT-1] command="" word value i
  local -a commands sim lines
  local -A takes
  commands=(${(f)"$($program --help 2>/dev/null |
    awk '/^Commands:$/ { on = 1; next } on && /^$/ { on = 0 } on && /^  [a-z]/ { print $1 }')"})
  lines=(${(f)"$(_tavrix_brennor_options $program)"})
  for word in $lines; do takes[${word%% *}]=${word#* }; [[ $word == *' '* ]] || takes[$word]=""; done

  for ((i = 2; i < CURRENT; i++)); do
    word=$words[i]
    case $word in
      # The state file is written when a run ends: completing must not replace it.
      --sim-state|--sim-card) ((i++)); continue ;;
      --simulate|--sim-*)
        sim+=($word)
        [[ -n ${takes[$word]} ]] && { ((i++)); sim+=($words[i]) }
        continue ;;
      -*) [[ -n ${takes[$word]} ]] && ((i++)); continue ;;
    esac
    [[ -z $command && ${commands[(Ie)$word]} -gt 0 ]] && command=$word
  done
  if [[ -n $command ]]; then
    lines+=(${(f)"$(_tavrix_brennor_options $program $command)"})
    for word in $lines; do takes[${word%% *}]=${word#* }; [[ $word == *' '* ]] || takes[$word]=""; done
  fi

  value=${takes[$prev]}
  if [[ -n $value ]]; then
    case $prev in
      --reader-port)
        compadd -- ${(f)"$($program $sim list 2>/dev/null | awk -F'\t' 'NF >= 3 && $3 != "" { print $3 }')"}
        return ;;
      --reader)
        compadd -- ${(f)"$($program $sim list 2>/dev/null | awk -F'\t' 'NF >= 3 { print $2 }')"}
        return ;;
      --save) _files -g '*.cfg'; return ;;
      --replay) _files -g '*.rec'; return ;;
    esac
    case $value in
      FILE) _files ;;
      *'|'*) compadd -- ${(s:|:)value} ;;
    esac
    return
  fi
  if [[ $PREFIX == -* ]]; then
    compadd -- ${(k)takes}
    return
  fi
  case $command in
    "") compadd -- $commands ;;
    load) _files -g '*.cfg' ;;
    flash) _files -g '*.cvok' ;;
  esac
}

_tavrix_brennor "$@"
