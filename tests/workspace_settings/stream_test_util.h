#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <stdexcept>
#include <string>

// Writes a record as the workspace file does.
template <typename T>
QByteArray written(const T& record)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << record;
    return bytes;
}

// Builds stream bytes by hand, for older versions.
template <typename... Fields>
QByteArray stream_of(const Fields&... fields)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    (out << ... << fields);
    return bytes;
}

// Reads a record and tells how many bytes the reader left unread.
template <typename T>
int read_back(const QByteArray& bytes, T& record)
{
    QDataStream in(bytes);
    in >> record;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    return int(bytes.size() - in.device()->pos());
}

// The error text of a reader that refuses the bytes, empty if it takes them.
template <typename T>
std::string refusal(const QByteArray& bytes, T& record, QDataStream::Status* status = nullptr)
{
    QDataStream in(bytes);
    try {
        in >> record;
    } catch (const std::runtime_error& e) {
        if (status != nullptr) {
            *status = in.status();
        }
        return e.what();
    }
    return "";
}
