#pragma once

// An isolated settings store (temporary data folder, a keyring that only
// records what it is given) set as the program's store, the light theme,
// and a helper that answers the kit's message boxes.

#include "global/app_settings.h"
#include "global/secret_store.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace settings_test {

class RecordingSecrets : public SecretStore
{
public:
    bool read(const QString& name, QString& value, QString&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        value = values.value(name);
        return true;
    }
    bool write(const QString& name, const QString& value, QString&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        values[name] = value;
        return true;
    }
    QString value(const QString& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return values.value(name);
    }

private:
    std::mutex mutex;
    QMap<QString, QString> values;
};

class SettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName(QStringLiteral("Zelvaro"));
        ASSERT_TRUE(folder.isValid());
        store = std::make_unique<AppSettings>(folder.path(), secrets);
        AppSettings::setGlobal(store.get());
        Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
    }
    void TearDown() override
    {
        AppSettings::setGlobal(nullptr);
        Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
    }

    // The settings file as the store writes it now.
    QByteArray savedConfig()
    {
        EXPECT_TRUE(store->save());
        QFile file(store->settingsFilePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir folder;
    std::shared_ptr<RecordingSecrets> secrets = std::make_shared<RecordingSecrets>();
    std::unique_ptr<AppSettings> store;
};

// Answers every kit message box that comes by clicking the button with the
// given text (rejecting it when there is none); counts the boxes. Polls
// through a timer, so the test waits for the box instead of sleeping.
class BoxAnswer
{
public:
    explicit BoxAnswer(QString button) : answer(std::move(button)), timer(std::make_unique<QTimer>())
    {
        QObject::connect(timer.get(), &QTimer::timeout, [this] {
            auto* box = qobject_cast<Vel_widgets::Vel_messagebox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == last)
                return;
            last = box;
            ++boxes;
            texts << box->text() + QLatin1Char('|') + box->informativeText();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == answer) {
                    button->click();
                    return;
                }
            }
            box->reject();
        });
        timer->start(5);
    }

    int boxes = 0;
    QStringList texts;

private:
    QString answer;
    std::unique_ptr<QTimer> timer;
    QPointer<QWidget> last;
};

} // namespace settings_test
