/*
 * Shows the form of one trigger script, has the script judge the entries and, on Apply, has it
 * build the steps of the slot. initialize() must come first: it sets the slot and workspace by
 * which the script is looked up, and creates the form. Edits restart a timer that leads to
 * check(), which only judges; onApply() stores the entries, builds the steps and then selects the
 * trigger. Each of these waits for or tests the end of a running build before touching the
 * script's form model. The outcome is kept in reason_text_, where empty means valid.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetprotocols.h"

#include "features/scripting/decoder/decoder.h"
#include "features/scripting/trigger/trigger.h"
#include "features/varnet/vnt_core.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetprotocolwidget.h"
#include "highlevel/scripts/wizard/common/scriptconfigform.h"
#include "highlevel/scripts/wizard/common/scriptlinks.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_infobox.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {
// Edits closer together than this are judged once.
constexpr int check_delay_ms = 150;
} // namespace

PageVarnetProtocols::PageVarnetProtocols(QWidget* parent, int listIndex, script::id id)
    : QWidget(parent), title_(new QLabel(this)),
      help_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::life_ring, QString())),
      reason_(new Vel_widgets::Vel_infobox(this, QString())), check_timer_(new QTimer(this)), script_id_(id),
      list_index_(listIndex)
{
    layout_ = varnet::page_column(this, title_);
    // The decoder's name and the script's judgement are shown as written.
    title_->setTextFormat(Qt::PlainText);
    reason_->setTextFormat(Qt::PlainText);
    help_->hide();
    reason_->hide();
    check_timer_->setSingleShot(true);
    check_timer_->setInterval(check_delay_ms);
    connect(check_timer_, &QTimer::timeout, this, &PageVarnetProtocols::check);
    connect(help_, &QAbstractButton::clicked, this, &PageVarnetProtocols::onHelpClicked);
    retranslate();
}

PageVarnetProtocols::~PageVarnetProtocols() = default;

void PageVarnetProtocols::retranslate()
{
    help_->setText(tr("Help"));
}

void PageVarnetProtocols::themeChanged()
{
    reason_->updateColors();
    help_->updateColors();
}

void PageVarnetProtocols::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

std::shared_ptr<script::trigger> PageVarnetProtocols::trigger_script() const
{
    if (!workspace_)
        return nullptr;
    return workspace_->get_device()->get_script_manager().get_trigger_by_id(script_id_, slot_);
}

std::shared_ptr<script::decoder> PageVarnetProtocols::decoder_of(const script::trigger& t) const
{
    if (!workspace_)
        return nullptr;
    return workspace_->get_device()->get_script_manager().get_decoder_by_id(t.get_decoder_id());
}

void PageVarnetProtocols::initialize(Workspace* ws)
{
    initialize(ws, 0);
}

void PageVarnetProtocols::initialize(Workspace* ws, int num_trig)
{
    // Set before trigger_script() is called below, since the lookup uses the slot; a number other
    // than 1 means slot A.
    slot_ = num_trig == 1 ? 1 : 0;
    if (form_) {
        layout_->removeWidget(form_);
        delete form_;
        form_ = nullptr;
    }
    // A check still pending belongs to the form just deleted.
    check_timer_->stop();
    // Both are taken out so that they can be added again below the new form, in the order form,
    // reason, Help.
    layout_->removeWidget(reason_);
    layout_->removeWidget(help_);
    help_->hide();
    title_->clear();
    setReason(QString());
    workspace_ = ws;
    const std::shared_ptr<script::trigger> t = trigger_script();
    if (!t)
        return;
    // A trigger script without its decoder has nothing to stand for: no
    // title, no Help, no form, and Apply does nothing.
    const std::shared_ptr<script::decoder> decoder = decoder_of(*t);
    if (!decoder)
        return;

    // A steps build started elsewhere (a decoder's new settings) holds the
    // script's interpreter; it ends within the build limit.
    if (!scriptEnded(*t)) {
        layout_->addWidget(reason_);
        // Set directly, not through setReason(), which keeps the box hidden while there is no
        // form.
        reason_->setText(busyText());
        reason_->setVisible(true);
        reason_text_ = busyText();
        emit validityChanged();
        return;
    }
    // The page is drawn, where the model asks for it, before its items are read to build the form.
    script::gui& model = t->get_gui();
    if (model.redraw_page(0))
        model.draw_page(0);
    form_ = new VarnetProtocolWidget(ws, model.get_items(-1), this);
    connect(form_, &VarnetProtocolWidget::maintainThisBubbleShown, this,
            &PageVarnetProtocols::maintainThisBubbleShown);
    // start() restarts a running timer: edits at 0, 100 and 200 ms lead to one check, about 350 ms
    // after the first.
    connect(form_, &VarnetProtocolWidget::edited, check_timer_, qOverload<>(&QTimer::start));
    layout_->addWidget(form_, 1);
    layout_->addWidget(reason_);

    title_->setText(decoder->get_script_instance_name());
    help_->setVisible(script_links::named(decoder->get_descriptor().help_url));
    layout_->addWidget(help_, 0, Qt::AlignLeft);
    // Called directly and not through the timer, so the entries are judged before initialize()
    // returns.
    check();
}

void PageVarnetProtocols::check()
{
    const std::shared_ptr<script::trigger> t = trigger_script();
    if (!t || !form_) {
        setReason(QString());
        return;
    }
    // Judged on a timer: a steps build still under way is not waited for,
    // the entries are judged again a little later.
    if (!t->wait_worker_done_for(std::chrono::milliseconds(0))) {
        setReason(busyText());
        return;
    }
    script::gui& model = t->get_gui();
    // Judged as they stand, not stored: only Apply stores entries.
    const std::vector<script::gui_item> stored = model.get_items(-1);
    // The model is lent the form's entries for the length of eval() and then gets its own back, so
    // a judgement leaves nothing behind for the next initialize() to show.
    model.set_items(form_->get_items(), -1);
    const QString error = model.eval(0);
    model.set_items(stored, -1);
    setReason(error);
}

void PageVarnetProtocols::setReason(const QString& reason)
{
    // The build that holds the script ends soon: the entries are judged
    // again then, and OK comes back.
    if (reason == busyText() && form_ != nullptr)
        check_timer_->start();
    // isValid() reads this text, so it is stored before validityChanged is emitted.
    reason_text_ = reason;
    reason_->setText(reason);
    reason_->setVisible(!reason.isEmpty() && form_ != nullptr);
    emit validityChanged();
}

// Needs a workspace and a script whose earlier run has ended; onApply() checks both. If a slot
// held three steps and the script reports a build error, those three are put back and the error is
// returned; an empty result means the new steps stand.
QString PageVarnetProtocols::buildSteps(script::trigger& t)
{
    vnt_steps& steps = workspace_->get_device()->get_trigger(slot_).steps;
    // The run appends to the slot's steps: they start empty.
    const std::vector<vnt::step_t> previous = steps.get_steps();
    steps.clear();
    t.start();
    // Bounded by the runtime's limit on a steps build.
    if (!scriptEnded(t)) {
        // The wait ran out: the run is told to stop without waiting for it here, and the caller
        // gets the busy text as the reason.
        t.stop_in_background();
        steps.assign(previous);
        return busyText();
    }
    const QString error = t.get_build_error();
    if (!error.isEmpty())
        steps.assign(previous);
    return error;
}

bool PageVarnetProtocols::onApply()
{
    const std::shared_ptr<script::trigger> t = trigger_script();
    if (!t || !form_ || !decoder_of(*t))
        return false;
    // Apply judges the entries itself, so the pending check is not needed.
    check_timer_->stop();
    QString error;
    if (!scriptEnded(*t)) {
        error = busyText();
    } else {
        script::gui& model = t->get_gui();
        model.set_items(form_->get_items(), -1);
        // Steps are built only when this returns an empty text; refused entries leave the slot's
        // steps untouched.
        error = model.eval(0);
    }
    if (!error.isEmpty()) {
        qDebug() << "script evaluate error :" << error;
    } else {
        error = buildSteps(*t);
        if (!error.isEmpty())
            qDebug() << "trigger build error :" << error;
    }
    setReason(error);
    if (!error.isEmpty()) {
        emit maintainThisBubbleShown(true);
        ScriptConfigForm::showConfigurationError(this, error);
        emit maintainThisBubbleShown(false);
        return false;
    }
    // Reached only after a successful build. The selection goes by the decoder's id, not by the id
    // of the trigger script.
    workspace_->get_device()->get_script_manager().select_trigger(t->get_decoder_id(), slot_);
    // Held weakly, so the page does not keep alive a script that has left the workspace.
    started_ = t;
    return true;
}

void PageVarnetProtocols::waitForTriggerBuilt()
{
    if (const std::shared_ptr<script::trigger> t = started_.lock())
        scriptEnded(*t);
}

// Blocks the caller for up to front_end_wait. check(), which runs on a timer, therefore polls with
// a wait of zero instead.
bool PageVarnetProtocols::scriptEnded(script::trigger& t)
{
    if (t.wait_worker_done_for(script::base::front_end_wait))
        return true;
    qWarning().noquote() << "trigger script still running:" << t.get_source().name;
    return false;
}

// Also serves as a marker: setReason() compares with this text to decide whether to judge again,
// so a busy result must be returned unchanged.
QString PageVarnetProtocols::busyText()
{
    return tr("The trigger script is still building its steps. Try again in a moment.");
}

QString PageVarnetProtocols::get_error_log()
{
    return QString();
}

void PageVarnetProtocols::onHelpClicked()
{
    const std::shared_ptr<script::trigger> t = trigger_script();
    // Looked up anew, so a click after the script or its decoder has gone does nothing.
    const std::shared_ptr<script::decoder> decoder = t ? decoder_of(*t) : nullptr;
    if (!decoder)
        return;
    emit maintainThisBubbleShown(true);
    // Scripts are downloaded: only web addresses are opened.
    script_links::open(decoder->get_descriptor().help_url, this);
    emit maintainThisBubbleShown(false);
}
