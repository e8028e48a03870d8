#pragma once

// A waveform view whose held modifiers and workspace status the test sets,
// in a fixture that also keeps the pictures it is asked to (into the folder
// named by SIGNALAREA_PNG_DIR) and renders in the light or the dark theme.

#include "painter_fixture.h"

#include <QDir>

namespace painter_test {

class ProbePainter : public WorkspacePainter
{
public:
    static constexpr unsigned own_status = ~0u;

    ProbePainter() : WorkspacePainter(nullptr) {}

    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    unsigned status = own_status;

protected:
    Qt::KeyboardModifiers keyboardModifiers() const override { return modifiers; }
    unsigned statusCode() const override
    {
        return status == own_status ? WorkspacePainter::statusCode() : status;
    }
};

class ProbeFixture : public PainterFixture
{
protected:
    void SetUp() override
    {
        PainterFixture::SetUp();
        auto made = std::make_unique<ProbePainter>();
        probe = made.get();
        view = std::move(made);
        view->resize(view_width, view_height);
        view->show();
    }

    void keep(const QImage& image, const QString& name)
    {
        const QString folder = qEnvironmentVariable("SIGNALAREA_PNG_DIR");
        if (!folder.isEmpty()) {
            image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
        }
    }

    // The printer-friendly colour set: a light ground.
    void light_theme(bool light = true)
    {
        ZelvaroSet set = settings->getZelvaroSet();
        set.enable_printer_friendly_colors = light;
        settings->setZelvaroSet(set);
    }

    void set_waveforms(bool h_grid)
    {
        WaveformsSet set = workspace->get_ui()->get_waveforms_set();
        set.h_grid = h_grid;
        workspace->get_ui()->set_waveforms_set(set);
        settings->setWaveformsSet(set);
    }

    void set_minimap(bool on)
    {
        ZelvaroSet set = settings->getZelvaroSet();
        set.enable_minimap = on;
        settings->setZelvaroSet(set);
    }

    ProbePainter* probe = nullptr;
};

} // namespace painter_test
