#pragma once
// Commands shown to the user to paste into a shell ("quorvel-cli repair
// 'x.tem'"): each file name quoted as the system's shell reads it back as
// one word, unchanged, whatever it holds, so that pasting never runs what a
// name holds ($(...), `...`, ;) nor splits it at a space.

#include "shell_command.h"

#include <string>

namespace quorvel {

// `word` as this system's shell takes it: PosixShellWord, or
// WindowsShellWord on Windows.
std::string ShellWord(const std::string& word);

// For a POSIX shell: as it is when made only of letters, digits and
// "%+,-./:=@_" (and not empty), otherwise in single quotes, a quote inside
// written '\''. A name holding control characters (a newline, an escape)
// is written $'...' with those as \n or \xNN, which bash, zsh, ksh and the
// current POSIX shell read (dash does not yet): written out as they are they
// could steer the terminal showing the command, or fake a line of output.
std::string PosixShellWord(const std::string& word);

// For cmd.exe and PowerShell, as CommandLineToArgvW and the C runtime split
// a program's command line: as it is when safe, otherwise in double quotes,
// a quote inside written \" and the backslashes before a quote (or before
// the closing one) doubled. Within double quotes cmd.exe still expands
// %NAME% (and !NAME! with delayed expansion), and PowerShell $name and `;
// a Windows file name cannot hold a double quote, so nothing else gets out.
std::string WindowsShellWord(const std::string& word);

// ShellCommand (shell_command.h) quotes each operand as ShellWord does.

}  // namespace quorvel
