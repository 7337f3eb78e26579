// The account a program of the suite hands a portal it starts: one line
// "CZY_DM=<operator>;PWD=<password>;" (values escaped as in parameter strings) in a file given
// as the portal's standard input, so that the password never shows in its command line.
#pragma once

#include <QString>

#include <optional>

struct TInputAccount
{
    QString operatorCode;
    QString password;
};

// Reads the account from the descriptor (the standard input by default): only when it is a
// regular file, and only its first line; what was read is not read again (the file's offset
// moves). A terminal, a pipe, an empty file or a line without an operator gives nothing; other
// items are ignored.
std::optional<TInputAccount> ReadAccountFromInput(int fd = 0);
