#pragma once

#include "common/signal_counter.h"
#include "common/wait_serving_events.h"
#include "global/decoder_info.h"
#include "highlevel/scripts/update/download_digests.h"
#include "highlevel/scripts/update/online_services.h"
#include "https_server.h"
#include "scripting/script_test_support.h"

#include <QFile>
#include <QSignalSpy>

#include <memory>

namespace script_library_test {

constexpr const char* list_path = "/export/zelvaro/script_list.xml";

// A library folder of its own, no proxy, the online list and the downloads
// served by a local HTTPS server.
class fixture : public script_test::library_folder_fixture
{
protected:
    void SetUp() override
    {
        library_folder_fixture::SetUp();
        ZelvaroSet set = settings->getZelvaroSet();
        set.proxy.proxy_type = 0;
        settings->setZelvaroSet(set);
        server = std::make_unique<test_https::server>();
        ASSERT_TRUE(server->isListening());
        online_services::setScriptListUrl(server->url(QLatin1String(list_path)));
    }

    // For a server that stays silent: the transfer timeout is then the event
    // the test waits for, and the default one would keep it waiting long.
    // Never for a server that answers, which a busy machine may slow past it.
    static void shortenTransferTimeout() { online_services::setTransferTimeoutMs(1500); }

    void TearDown() override
    {
        online_services::setScriptListUrl(QUrl());
        online_services::setTransferTimeoutMs(0);
        server.reset();
        library_folder_fixture::TearDown();
    }

    // A script file of the library with a NAME, VERSION and AUTHOR_NAME header.
    void install(const QString& file, const QString& name, const QString& version,
                 const QString& author = QStringLiteral("Velomar"),
                 const QByteArray& body = "function on_decode_signals() {}\n")
    {
        write_script(file, script_text(name, version, author) + body);
    }

    // The same, as a download of the application wrote it (its digest kept):
    // an update of it is proposed ticked.
    void install_downloaded(const QString& file, const QString& name, const QString& version,
                            const QString& author = QStringLiteral("Velomar"),
                            const QByteArray& body = "function on_decode_signals() {}\n")
    {
        const QByteArray bytes = script_text(name, version, author) + body;
        write_script(file, bytes);
        download_digests::remember(file, bytes);
    }

    static QByteArray script_text(const QString& name, const QString& version, const QString& author)
    {
        return QStringLiteral(
                   "/*\n<NAME>%1</NAME>\n<VERSION>%2</VERSION>\n<AUTHOR_NAME>%3</AUTHOR_NAME>\n*/\n")
            .arg(name, version, author)
            .toUtf8();
    }

    // One "script" element of the online list.
    static QString online_script(const QString& name, const QString& version, const QString& url,
                                 const QString& author = QStringLiteral("Velomar"),
                                 const QString& notes = QStringLiteral("<note>better</note>"))
    {
        return QStringLiteral("<script auth=\"%1\" url=\"%2\"><name>%3</name><version>%4</version>"
                              "<release_notes>%5</release_notes></script>\n")
            .arg(author, url, name, version, notes);
    }

    void serve_list(const QString& scripts)
    {
        server->set(QLatin1String(list_path), (QStringLiteral("<?xml version=\"1.0\"?>\n<zelvaro>\n") +
                                               scripts + QStringLiteral("</zelvaro>\n"))
                                                  .toUtf8());
    }

    QByteArray file_bytes(const QString& name) const
    {
        QFile file(folder + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<test_https::server> server;
};

// Waits for one more emission of a spied signal.
inline bool wait_for(QSignalSpy& spy, int count = 1)
{
    return test_wait::until_serving_events([&] { return spy.count() >= count; });
}

// For a signal emitted on a worker thread (the update check's ready), which
// a QSignalSpy would record without a lock.
inline bool wait_for(const signal_counter& counter, int count = 1)
{
    return test_wait::until_serving_events([&] { return counter.count() >= count; });
}

} // namespace script_library_test
