// Whole encrypted configuration files (check code + DES body) read into and written from
// memory with the configuration key.
#pragma once

#include <QByteArray>
#include <QString>

// Decrypts the file into `content`; false with a user-ready text in `error`.
bool FileDecrypt(const QString& file, QByteArray& content, QString& error);
// Encrypts `content` into the file, replacing it as a whole, so a failure leaves the old file
// intact.
bool FileEncrypt(const QString& file, const QByteArray& content, QString& error);
