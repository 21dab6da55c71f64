#pragma once
// A non-blocking action sheet: an optional title and a column of buttons. Button indexes
// follow the platform: the destructive button first (0) when there is one, then the other
// buttons in order, the cancel button last.
//
// showInView: the sheet rises from the bottom of the window; touches beside it do nothing.
// showFromRect: on tablets, a panel beside the given rectangle without its cancel button; a
// touch beside it answers with the cancel index.
//
// Thread safety: main thread only.
#include "PromptView.h"

#include <QRect>

namespace velm::ui {

class ActionSheet : public PromptView {
    Q_OBJECT
public:
    // Empty titles mean no such button.
    ActionSheet(const QString &title, const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                const QStringList &otherButtonTitles);
    int destructiveButtonIndex() const { return m_destructiveIndex; }
    // Enter never destroys: a sheet offering only its destructive button and cancel answers
    // Enter with cancel.
    int defaultButtonIndex() const override;

    void showInView(QWidget *view, bool animated = true);
    // rect is in view's coordinates.
    void showFromRect(const QRect &rect, QWidget *view, bool animated = true);

protected:
    void layoutBox() override;
    void backdropTouched() override;

private:
    void build(bool withCancel);
    int m_destructiveIndex = -1;
    bool m_anchored = false;
    QRect m_anchor;  // in the prompt's (window's) coordinates
};

} // namespace velm::ui
