#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

// Tests never read or write the user's files, however the test program is
// started (by CTest or by hand). Each test process gets a home of its own, a
// fresh temporary folder removed when the process ends, and HOME and the XDG
// folders point into it: what a test writes to the home folder by mistake
// lands there, and no process sees what another one or an earlier run left.
// A test program started by a test (a death test's child, a child a test
// runs and kills) shares the home of the process that started it, which
// removes it. On top, Qt's test mode sends every standard location to a test
// folder. Made first thing in main, before any Qt object reads the
// environment.
//
// Text is drawn with the DejaVu fonts the install script installs, whatever
// else the machine has: a fontconfig setup of their folder alone, which maps
// the families the program and the tests ask for onto them, so that widths
// and glyphs, and what a test reads of them, are the same on every machine.
// Where FONTCONFIG_FILE is set already it is left as it is (to check the tests
// against other fonts).
class TestEnvironment
{
public:
    TestEnvironment()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString inherited = qEnvironmentVariable(marker);
        if (!inherited.isEmpty() && QDir(inherited).exists())
            return;
        home_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zelvaro-test-XXXXXX"));
        if (!home_->isValid()) {
            std::fprintf(stderr, "Cannot make the tests' home folder in %s: %s\n",
                         qPrintable(QDir::tempPath()), qPrintable(home_->errorString()));
            std::exit(1);
        }
        const QString home = home_->path();
        qputenv(marker, QFile::encodeName(home));
        point(QByteArrayLiteral("HOME"), home);
        point(QByteArrayLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        point(QByteArrayLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        point(QByteArrayLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        point(QByteArrayLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        // The run guard and the hand-over socket live here; Qt wants it
        // private to the user.
        const QString runtime = home + QStringLiteral("/runtime");
        point(QByteArrayLiteral("XDG_RUNTIME_DIR"), runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        pinFonts(home);
    }
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

private:
    static void pinFonts(const QString& home)
    {
        const QString fonts = QStringLiteral("/usr/share/fonts/truetype/dejavu");
        if (qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
            return;
        if (!QDir(fonts).exists()) {
            std::fprintf(stderr,
                         "No DejaVu fonts in %s (scripts/install-deps.sh installs them): the tests "
                         "draw text with the machine's fonts\n",
                         qPrintable(fonts));
            return;
        }
        const QString file = home + QStringLiteral("/fonts.conf");
        QFile config(file);
        if (!config.open(QIODevice::WriteOnly))
            return;
        // The system's cache of that folder is used where it is current.
        config.write(QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>%1</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir>%2/cache/fontconfig</cachedir>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="same"><family>Courier</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="same"><family>Courier New</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="pattern"><edit name="family" mode="append_last"><string>DejaVu Sans</string></edit></match>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
  </match>
</fontconfig>
)")
                         .arg(fonts, home.toHtmlEscaped())
                         .toUtf8());
        config.close();
        qputenv("FONTCONFIG_FILE", QFile::encodeName(file));
    }

    static void point(const QByteArray& variable, const QString& folder)
    {
        QDir().mkpath(folder);
        qputenv(variable.constData(), QFile::encodeName(folder));
    }

    static constexpr const char* marker = "ZELVARO_TEST_HOME";
    std::unique_ptr<QTemporaryDir> home_;
};
