/*
 * Registers itself with QDesktopServices as the handler of five URL schemes, so that openUrl()
 * calls end up in a list instead of a browser, until the destructor unregisters them.
 */
#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace script_library_test {

// Catches the addresses the desktop would open while it lives.
class url_catcher : public QObject
{
    Q_OBJECT

public:
    url_catcher()
    {
        for (const char* scheme : schemes)
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~url_catcher() override
    {
        for (const char* scheme : schemes)
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    QList<QUrl> opened;

public slots:
    // Qt calls this slot by name, so it must stay "open".
    void open(const QUrl& url) { opened << url; }

private:
    static constexpr const char* schemes[] = {"http", "https", "file", "javascript", "mailto"};
};

} // namespace script_library_test
