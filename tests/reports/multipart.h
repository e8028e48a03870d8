/*
 * Takes a received multipart body apart into headers and raw content, so that tests can compare an
 * upload part by part.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

namespace reports_test {

struct part
{
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray content;
};

// The parts of a multipart body with the given boundary, as a server reads them.
inline QList<part> splitMultipart(const QByteArray& body, const QByteArray& boundary)
{
    QList<part> parts;
    const QByteArray delimiter = "--" + boundary;
    int at = body.indexOf(delimiter);
    while (at >= 0) {
        const int start = at + delimiter.size();
        if (body.mid(start, 2) == "--")
            break;
        const int next = body.indexOf("\r\n" + delimiter, start);
        // A part with no delimiter after it is dropped.
        if (next < 0)
            break;
        // Leaves out the CRLF after the delimiter: with start 10 and next 50, the chunk is the 38
        // bytes from 12 to 49.
        const QByteArray chunk = body.mid(start + 2, next - start - 2);
        const int split = chunk.indexOf("\r\n\r\n");
        part p;
        for (const QByteArray& line : chunk.left(split).split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0)
                p.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
        }
        p.content = chunk.mid(split + 4);
        parts << p;
        // Steps over the CRLF onto the delimiter itself.
        at = next + 2;
    }
    return parts;
}

} // namespace reports_test
