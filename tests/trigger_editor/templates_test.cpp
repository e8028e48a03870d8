// The multi-step templates menu: the built-in template copied once into the
// user's folder, the listing by name, and what a click on a row does.

#include "editor_fixture.h"

#include "common/log_capture.h"
#include "common/no_secrets.h"
#include "common/wait_until.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetmultistep.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetmultisteptemplatesmenu.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace editor_test;

namespace {

const QString builtin_name = QStringLiteral("Frequency based trigger.fts");

class Templates : public EditorTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<AppSettings>(folder.path(), std::make_shared<NoSecrets>());
        previous = AppSettings::global();
        AppSettings::setGlobal(settings.get());
    }
    void TearDown() override
    {
        AppSettings::setGlobal(previous);
        EditorTest::TearDown();
    }

    QString user_folder() const { return settings->userTriggerTemplateFolder(); }

    // What the menu does each time it is about to show.
    static void list(VarnetMultiStepTemplatesMenu& menu) { emit menu.aboutToShow(); }

    static void click_row(VarnetMultiStepTemplatesMenu& menu, QStandardItem* item)
    {
        QTreeView* view = menu.view();
        view->expandAll();
        const QModelIndex index = item->index();
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    AppSettings* previous = nullptr;
};

TEST_F(Templates, FirstListingCopiesTheBuiltInTemplateAndLaterOnesKeepIt)
{
    VarnetMultiStepTemplatesMenu menu(nullptr);
    EXPECT_EQ(menu.currentAsTemplateItem()->text(), QStringLiteral("Set current as template"));
    EXPECT_EQ(menu.templatesItem()->text(), QStringLiteral("Templates:"));
    EXPECT_EQ(menu.latestUsedItem()->text(), QStringLiteral("Latest used:"));
    EXPECT_EQ(menu.view()->size(), QSize(250, 150));
    EXPECT_TRUE(menu.view()->isHeaderHidden());
    ASSERT_FALSE(QFile::exists(user_folder() + builtin_name));

    list(menu);
    const QString copy = user_folder() + builtin_name;
    ASSERT_TRUE(QFile::exists(copy));
    EXPECT_EQ(QFile(copy).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    QStandardItem* templates = menu.templatesItem();
    EXPECT_TRUE(templates->isEnabled());
    ASSERT_EQ(templates->rowCount(), 1);
    QStandardItem* entry = templates->child(0);
    EXPECT_EQ(entry->text(), builtin_name);
    EXPECT_EQ(entry->toolTip(), builtin_name);
    EXPECT_EQ(entry->data(Qt::UserRole + 1).toString(), QFileInfo(copy).absoluteFilePath());
    EXPECT_FALSE(entry->isEditable());
    EXPECT_FALSE(menu.latestUsedItem()->isEnabled());
    EXPECT_EQ(menu.latestUsedItem()->rowCount(), 0);

    // The user's own copy and files are kept; only "*.fts" are listed, by name.
    {
        QFile own(copy);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("edited by the user");
    }
    for (const char* name : {"b second.fts", "A first.fts", "notes.txt"}) {
        QFile other(user_folder() + QString::fromLatin1(name));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }
    list(menu);
    QFile again(copy);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("edited by the user"));
    QStringList names;
    for (int r = 0; r < templates->rowCount(); ++r)
        names << templates->child(r)->text();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("A first.fts"), QStringLiteral("b second.fts"), builtin_name}));
    EXPECT_FALSE(menu.latestUsedItem()->isEnabled());
}

TEST_F(Templates, NoFolderDisablesTheTemplates)
{
    // A file where the folder should be: it can be neither created nor listed.
    QDir().mkpath(folder.path());
    {
        QFile blocker(folder.path() + QStringLiteral("/varnetsequences"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    LogCapture log;
    VarnetMultiStepTemplatesMenu menu(nullptr);
    list(menu);
    EXPECT_FALSE(menu.templatesItem()->isEnabled());
    EXPECT_EQ(menu.templatesItem()->rowCount(), 0);
    EXPECT_FALSE(menu.latestUsedItem()->isEnabled());

    // Without any settings store there is no folder either.
    AppSettings::setGlobal(nullptr);
    list(menu);
    EXPECT_FALSE(menu.templatesItem()->isEnabled());
}

TEST_F(Templates, EmptyFolderDisablesTheTemplates)
{
    // The built-in template cannot be copied (its name is taken by a link to
    // nowhere): the folder exists but lists no template.
    ASSERT_TRUE(QDir().mkpath(user_folder()));
    ASSERT_TRUE(
        QFile::link(folder.path() + QStringLiteral("/missing/nowhere.fts"), user_folder() + builtin_name));
    LogCapture log;
    VarnetMultiStepTemplatesMenu menu(nullptr);
    list(menu);
    EXPECT_TRUE(QDir(user_folder()).exists());
    EXPECT_EQ(menu.templatesItem()->rowCount(), 0);
    EXPECT_FALSE(menu.templatesItem()->isEnabled());

    // Once the name is free again the next listing copies and enables.
    ASSERT_TRUE(QFile::remove(user_folder() + builtin_name));
    list(menu);
    EXPECT_EQ(menu.templatesItem()->rowCount(), 1);
    EXPECT_TRUE(menu.templatesItem()->isEnabled());
}

TEST_F(Templates, ClicksReachThePageWhichOnlyLogsThem)
{
    PageVarnetMultiStep page(nullptr);
    VarnetMultiStepTemplatesMenu& menu = *page.templatesMenu();
    QSignalSpy current(&menu, &VarnetMultiStepTemplatesMenu::setCurrentAsTemplate);
    QSignalSpy open(&menu, &VarnetMultiStepTemplatesMenu::openFTSFile);
    LogCapture log;

    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(test_wait::until([&] {
        QApplication::processEvents();
        return menu.isVisible();
    }));
    ASSERT_EQ(menu.templatesItem()->rowCount(), 1);
    const QString path =
        menu.templatesItem()->child(0)->data(VarnetMultiStepTemplatesMenu::path_role).toString();

    // The headings of the lists do nothing.
    click_row(menu, menu.templatesItem());
    click_row(menu, menu.latestUsedItem());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(current.count() + open.count(), 0);

    click_row(menu, menu.templatesItem()->child(0));
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open.front().at(0).toString(), path);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(log.count(QStringLiteral("openFTSFile")), 1);
    EXPECT_EQ(log.count(path), 1);

    // A file gone since the listing: not opened, the menu still closes.
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(test_wait::until([&] {
        QApplication::processEvents();
        return menu.isVisible();
    }));
    ASSERT_TRUE(QFile::remove(path));
    click_row(menu, menu.templatesItem()->child(0));
    EXPECT_EQ(open.count(), 1);
    EXPECT_FALSE(menu.isVisible());

    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(test_wait::until([&] {
        QApplication::processEvents();
        return menu.isVisible();
    }));
    click_row(menu, menu.currentAsTemplateItem());
    EXPECT_EQ(current.count(), 1);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(log.has(QStringLiteral("setCurrentAsTemplate")));
    // Nothing was written into the folder.
    EXPECT_EQ(QDir(user_folder()).entryList(QDir::Files).size(), 1);
}

} // namespace
