#include "docgen/shell_completion.h"

namespace quorvel::docgen {
namespace {

// How a value or argument is completed, from the name the help gives it.
QString kindOf(const QString& valueName)
{
    if (valueName.contains(QStringLiteral("DIR")))
        return QStringLiteral("dir");
    if (valueName.contains(QStringLiteral(".cfg")))
        return QStringLiteral("cfg");
    if (valueName.contains(QStringLiteral("FILE")))
        return QStringLiteral("file");
    if (valueName.contains(QStringLiteral("COMMAND")))
        return QStringLiteral("command");
    return QStringLiteral("none");
}

struct Words
{
    QStringList options;   // every spelling: "-o", "--port"
    QStringList values;    // "--image:file", one per spelling of an option that takes a value
    QStringList arguments; // the kind of each argument in turn
    QStringList replacing; // options given in place of the first argument: "--hosts"
};

// An option whose value is named for many of the first argument (--hosts HOSTS beside HOST)
// is given instead of that argument, so the arguments after it move up by one.
bool takesThePlaceOf(const OptionDoc& option, const QList<ArgumentDoc>& arguments)
{
    return !arguments.isEmpty() && !option.valueName.isEmpty() &&
           option.valueName == arguments.constFirst().name + u'S';
}

Words wordsOf(const QList<OptionDoc>& options, const QList<ArgumentDoc>& arguments)
{
    Words w;
    for (const OptionDoc& option : options) {
        for (const QString& name : option.names) {
            w.options << dashedName(name);
            if (!option.valueName.isEmpty())
                w.values << dashedName(name) + u':' + kindOf(option.valueName);
            if (takesThePlaceOf(option, arguments))
                w.replacing << dashedName(name);
        }
    }
    for (const ArgumentDoc& argument : arguments)
        w.arguments << kindOf(argument.name);
    return w;
}

// The lines of one case branch that set what the words after the command may be.
QString caseBranch(const QString& pattern, const Words& w)
{
    return QStringLiteral("    %1)\n"
                          "        options='%2'\n"
                          "        values=' %3 '\n"
                          "        arguments=(%4)\n"
                          "        replacing=' %5 '\n"
                          "        ;;\n")
        .arg(pattern, w.options.join(u' '), w.values.join(u' '), w.arguments.join(u' '),
             w.replacing.join(u' '));
}

// The part every script shares: finds the command, the argument or option value under the
// cursor, and completes it by its kind. $commands, and a function that sets options, values
// and arguments for a command, come before it.
const char* Engine = R"(
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # bash splits "--port=N" into --port, = and N.
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    local command= start=1 i word
    if [[ -n $commands ]]; then
        for ((i = 1; i < COMP_CWORD; i++)); do
            word=${COMP_WORDS[i]}
            if [[ $word != -* ]]; then
                command=$word
                start=$((i + 1))
                break
            fi
        done
        if [[ -z $command && $cur != -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
            return
        fi
    fi
    local options values arguments=() replacing
    __PREFIX___words "$command"

    local kind= count=0 skip= dashes=
    if [[ $values == *" $prev:"* ]]; then
        kind=${values#*" $prev:"}
        kind=${kind%% *}
    fi
    if [[ -z $kind ]]; then
        # Which argument is under the cursor: words that are neither options nor their values.
        for ((i = start; i < COMP_CWORD; i++)); do
            word=${COMP_WORDS[i]}
            if [[ -n $skip ]]; then
                skip=
                [[ $word == = ]] && skip=1
                continue
            fi
            if [[ -z $dashes && $word == -- ]]; then
                dashes=1
            elif [[ -z $dashes && $word == -* ]]; then
                [[ $values == *" $word:"* ]] && skip=1
                [[ $replacing == *" $word "* ]] && count=$((count + 1))
            else
                count=$((count + 1))
            fi
        done
        if [[ -z $dashes && $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
            return
        fi
        kind=${arguments[count]:-none}
    fi
    if [[ $cur == @* && $kind != command ]]; then
        # A list of hosts read from a file: --hosts @FILE.
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -P @ -- "${cur#@}")
        return
    fi
    case $kind in
    dir)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        ;;
    cfg)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.cfg' -- "$cur")
        ;;
    file)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        ;;
    command)
        mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        ;;
    *)
        COMPREPLY=()
        ;;
    esac
)";

} // namespace

QString bashCompletion(const ProgramDoc& doc)
{
    QString prefix = u'_' + doc.name;
    prefix.replace(u'-', u'_');
    QStringList commandNames;
    for (const CommandDoc& c : doc.commands)
        commandNames << c.name;

    QString text =
        QStringLiteral("# bash completion for %1, made from its own command table\n").arg(doc.name);
    text += QStringLiteral("\n%1_words()\n{\n    case $1 in\n").arg(prefix);
    for (const CommandDoc& c : doc.commands)
        text += caseBranch(c.name, wordsOf(c.options, c.arguments));
    text += caseBranch(QStringLiteral("*"), wordsOf(doc.options, {}));
    text += QStringLiteral("    esac\n}\n");

    text +=
        QStringLiteral("\n%1()\n{\n    local commands='%2'").arg(prefix, commandNames.join(u' '));
    text += QString::fromLatin1(Engine).replace(QStringLiteral("__PREFIX__"), prefix);
    text += QStringLiteral("}\ncomplete -F %1 %2\n").arg(prefix, doc.name);
    return text;
}

} // namespace quorvel::docgen
