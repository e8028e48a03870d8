#pragma once

#include "vel_widgets/controls/vel_button.h"

// The "Browse" buttons of a form's path fields. A click opens the matching
// file dialog and hands the chosen path (empty when cancelled) back with the
// field id; around the modal dialog an owner living in a bubble is told to
// keep it shown.
class BrowseButton : public Vel_widgets::Vel_button
{
    Q_OBJECT

public:
    QString id() const { return id_; }

signals:
    void clicked(QString id, QString path);
    void maintainThisBubbleShown(bool shown);

public slots:
    void reemitClicked();

protected:
    BrowseButton(const QString& id, QWidget* parent);
    // Runs the dialog; the chosen path or empty.
    virtual QString choose() = 0;

private:
    QString id_;
};

// A file to write, filtered by the kept filter.
class SaveButton : public BrowseButton
{
    Q_OBJECT

public:
    SaveButton(const QString& id, const QString& filter, QWidget* parent);

protected:
    QString choose() override;

private:
    QString filter;
};

// An existing file to read, filtered by the kept filter.
class LoadButton : public BrowseButton
{
    Q_OBJECT

public:
    LoadButton(const QString& id, const QString& filter, QWidget* parent);

protected:
    QString choose() override;

private:
    QString filter;
};

// An existing directory.
class PathButton : public BrowseButton
{
    Q_OBJECT

public:
    PathButton(const QString& id, QWidget* parent);

protected:
    QString choose() override;
};
