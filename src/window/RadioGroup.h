#pragma once

#include <QObject>

class QButtonGroup;
class QGroupBox;

namespace kx4 {

// A group box of radio buttons addressed by item index, the way the dialogs'
// radio groups work: item i is the i-th radio button in the box, -1 is none.
// Clicked() follows a click on an item and a change of ItemIndex in code alike.
class RadioGroup final : public QObject {
    Q_OBJECT

public:
    explicit RadioGroup(QGroupBox* box);

    int ItemIndex() const;
    // An index outside the items clears the selection.
    void SetItemIndex(int index);
    int Count() const;

signals:
    void Clicked();

private:
    QButtonGroup* buttons_;
};

}  // namespace kx4
