/*
 * Logs and runs shell commands, and offers two ways to quote text, which depend on where it will
 * stand in the command.
 */
#include "platform/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int runShellCommand(const std::string& command) {
    printf("run cmd: %s\n", command.c_str());
    // Flushed first, so the log line comes before whatever the command itself prints to the same
    // output.
    fflush(stdout);
    return system(command.c_str());
}

std::string shellEscapeInDoubleQuotes(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out;
}

std::string shellQuoteBare(const std::string& text) {
    static const char kSafe[] = "_./+,:@%=-";
    // Empty text is quoted as '', since otherwise the argument would vanish from the command.
    bool plain = !text.empty();
    for (unsigned char c : text) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && !strchr(kSafe, c)) {
            plain = false;
            break;
        }
    }
    if (plain) return text;
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting reopened: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}
