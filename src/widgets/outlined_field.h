#pragma once

#include <QFrame>
#include <QPixmap>

class QLabel;
class QLineEdit;

// A single-line text field in an outlined box with its label above the text and an optional
// icon at its start. The hint shows only while the field is empty and has the keyboard focus.
class OutlinedField : public QFrame {
    Q_OBJECT

public:
    explicit OutlinedField(const QString& label, const QPixmap& icon = QPixmap(),
                           QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QString label() const;
    void setHint(const QString& hint);
    QString hint() const { return m_hint; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHintIfFocused();

    QLabel* m_label;
    QLineEdit* m_edit;
    QString m_hint;
};
