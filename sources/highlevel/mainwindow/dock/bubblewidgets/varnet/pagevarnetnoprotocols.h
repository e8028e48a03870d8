#pragma once

// The trigger editor's page shown for a protocol trigger in a workspace
// without protocol decoders. Its contents are not built yet; the editor
// never applies it.

#include <QWidget>

class Workspace;

class PageVarnetNoProtocols : public QWidget
{
    Q_OBJECT

public:
    explicit PageVarnetNoProtocols(QWidget* parent) : QWidget(parent) {}
    void themeChanged() {}

public slots:
    void initialize(Workspace* ws) { workspace_ = ws; }

private:
    Workspace* workspace_ = nullptr;
};
