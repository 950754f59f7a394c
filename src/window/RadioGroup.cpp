/*
 * Maps a group box's radio buttons to ids 0, 1, 2… in the order findChildren returns them. An
 * exclusive QButtonGroup owned by this object tracks which one is checked. ItemIndex is the
 * checked id, or -1 when none is checked. Clicked fires on user clicks and after every
 * SetItemIndex.
 */
#include "RadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>

namespace kx4 {

RadioGroup::RadioGroup(QGroupBox* box) : QObject(box), buttons_(new QButtonGroup(this))
{
    int index = 0;
    for (QRadioButton* item : box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
        buttons_->addButton(item, index++);
    }
    connect(buttons_, &QButtonGroup::idClicked, this, [this] { emit Clicked(); });
}

int RadioGroup::ItemIndex() const
{
    return buttons_->checkedId();
}

int RadioGroup::Count() const
{
    return static_cast<int>(buttons_->buttons().size());
}

void RadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton* item = buttons_->button(index)) {
        item->setChecked(true);
    } else if (QAbstractButton* checked = buttons_->checkedButton()) {
        // An exclusive group will not uncheck its only checked button, so exclusivity is lifted
        // while clearing.
        buttons_->setExclusive(false);
        checked->setChecked(false);
        buttons_->setExclusive(true);
    }
    // Emitted even when the index did not change or nothing was checked.
    emit Clicked();
}

}  // namespace kx4
