#pragma once

// The decoder wizard as a user goes through it from the tools page.

#include "user_actions.h"

#include "scripts_wizard/finish_decoder_wizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>

namespace window_test {

// "Protocols", "Add new", the script, every page as it comes, then Finish.
// The wizard has closed and waits for its deferred deletion, its pages
// still holding the decoder; null when a step did not come.
inline QPointer<DecoderWizard> finish_decoder_wizard(MainWindow& w, const QString& file)
{
    QAbstractButton* add = nullptr;
    for (QAbstractButton* button : w.toolsPage().findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == QStringLiteral("Add new"))
            add = button;
    }
    if (add == nullptr)
        return nullptr;
    add->click();
    DecoderWizard* wizard = nullptr;
    if (!test_wait::until_serving_events([&] {
            wizard = qobject_cast<DecoderWizard*>(QApplication::activeModalWidget());
            return wizard != nullptr;
        }))
        return nullptr;
    QPointer<DecoderWizard> closing(wizard);
    if (!wizard_test::finish_with_script(*wizard, file))
        return nullptr;
    return closing;
}

// The same, and the wizard gone for good, with the pages that held the
// decoder.
inline bool add_decoder_with_wizard(MainWindow& w, const QString& file)
{
    QPointer<DecoderWizard> closing = finish_decoder_wizard(w, file);
    return !closing.isNull() && test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closing.isNull();
    });
}

} // namespace window_test
