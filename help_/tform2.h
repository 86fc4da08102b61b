#pragma once

// The version and help window: the program's version, use, requirements and history as a
// fixed, read-only text. Made on the first request and kept until the program ends.

#include <QWidget>

class QPlainTextEdit;

class TForm2 : public QWidget
{
public:
    explicit TForm2(QWidget *parent = nullptr);

    QPlainTextEdit *memo() const { return Memo1; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPlainTextEdit *Memo1;
};
