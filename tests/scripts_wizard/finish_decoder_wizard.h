#pragma once

#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/scripts/wizard/decoder/decoderwizardpagelist.h"
#include "script_library/modal_helper.h"
#include "scripts_wizard/choose_script.h"
#include "vel_widgets/controls/vel_button.h"

#include <QMessageBox>
#include <QTest>

namespace wizard_test {

// Goes through a shown add wizard as a user does: the listed script whose
// file name ends with `file`, every configuration page as it comes, then
// Finish (a question about renaming answered "No"). False, with the wizard
// left as it was, when the script never shows in the list.
inline bool finish_with_script(DecoderWizard& wizard, const QString& file)
{
    if (!choose_script(wizard.listPage()->list(), file))
        return false;
    while (wizard.currentId() != -1 && wizard.currentPage()->nextId() != -1)
        wizard.nextButton()->click();
    script_library_test::modal_answer<QMessageBox> rename(
        [](QMessageBox* box) { script_library_test::click_box_button(box, QStringLiteral("No")); });
    QTest::mouseClick(wizard.finishButton(), Qt::LeftButton);
    return true;
}

} // namespace wizard_test
