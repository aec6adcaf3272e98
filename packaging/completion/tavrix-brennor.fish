# fish completion for tavrix-cli and brennor-cli (and the windows' options). The commands and options come from the
# program's own --help; --reader-port and --reader complete what `list` prints right now (list
# opens no reader), with the options on the line that shape the simulated readers.

function __tavrix_brennor_options --argument-names program command
    # "NAME VALUE" lines of the program's (or a command's) --help
    $program $command --help 2>/dev/null | awk '
        /^  -/ {
          sub(/^  /, ""); sub(/  .*/, "")
          n = split($0, w, " "); value = (n > 1) ? w[2] : ""
          m = split(w[1], names, ",")
          for (i = 1; i <= m; i++) print names[i], value
        }'
end

function __tavrix_brennor_value --argument-names option
    # The value word of an option, from the lines on standard input; empty for a flag.
    awk -v o=$option '$1 == o { print $2; exit }'
end

function __tavrix_brennor_files --argument-names ext cur
    # File names ending in .EXT, and folders to walk into.
    set -l found $cur*.$ext $cur*/
    printf '%s\n' $found
end

function __tavrix_brennor_complete
    set -l tokens (commandline -opc)
    set -l cur (commandline -ct)
    set -l program $tokens[1]
    set -l commands ($program --help 2>/dev/null | awk '/^Commands:$/ { on = 1; next } on && /^$/ { on = 0 } on && /^  [a-z]/ { print $1 }')
    set -l options (__tavrix_brennor_options $program)
    set -l command ""
    set -l sim
    set -l i 2
    while test $i -le (count $tokens)
        set -l word $tokens[$i]
        set -l value (printf '%s\n' $options | __tavrix_brennor_value $word)
        switch $word
            case --sim-state --sim-card
                # The state file is written when a run ends: completing must not replace it.
                set i (math $i + 1)
            case --simulate '--sim-*'
                set -a sim $word
                if test -n "$value"; and test $i -lt (count $tokens)
                    set i (math $i + 1)
                    set -a sim $tokens[$i]
                end
            case '-*'
                test -n "$value"; and set i (math $i + 1)
            case '*'
                if test -z "$command"; and contains -- $word $commands
                    set command $word
                end
        end
        set i (math $i + 1)
    end
    if test -n "$command"
        set -a options (__tavrix_brennor_options $program $command)
    end
    set -l prev $tokens[-1]
    set -l value (printf '%s\n' $options | __tavrix_brennor_value $prev)
    if test -n "$value"
        switch $prev
            case --reader-port
                $program $sim list 2>/dev/null | awk -F'\t' 'NF >= 3 && $3 != "" { print $3 }'
                return
            case --reader
                $program $sim list 2>/dev/null | awk -F'\t' 'NF >= 3 { print $2 }'
                return
            case --save
                __tavrix_brennor_files cfg $cur
                return
            case --replay
                __tavrix_brennor_files rec $cur
                return
        end
        switch $value
            case FILE
                __fish_complete_path $cur
            case '*|*'
                string split '|' -- $value
        end
        return
    end
    if string match -q -- '-*' $cur
        printf '%s\n' $options | awk '{ print $1 }'
        return
    end
    switch $command
        case ''
            printf '%s\n' $commands
        case load
            __tavrix_brennor_files cfg $cur
        case flash
            __tavrix_brennor_files cvok $cur
    end
end

complete -c tavrix-cli -f -a '(__tavrix_brennor_complete)'
complete -c brennor-cli -f -a '(__tavrix_brennor_complete)'
complete -c tavrix -f -a '(__tavrix_brennor_complete)'
complete -c brennor -f -a '(__tavrix_brennor_complete)'
