#pragma once
// The suite's unit UKNavegador (TKNavegador).
// The suite's record navigator: the toolkit's row of buttons that move through a dataset
// and insert, delete, edit, post, cancel and refresh its records, dressed with the
// suite's pictures and Spanish hints.

#include "platform/dataset/DataSource.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <set>

class QToolButton;

class TKNavegador : public QWidget {
    Q_OBJECT
public:
    enum TNavigateBtn {
        nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh,
        nbApplyUpdates, nbCancelUpdates,
    };
    static constexpr int ButtonCount = nbCancelUpdates + 1;
    using TButtonSet = std::set<TNavigateBtn>;
    using TNavClick = std::function<void(TKNavegador& Sender, TNavigateBtn Button)>;

    explicit TKNavegador(QWidget* AOwner = nullptr);
    ~TKNavegador() override;

    // The link lets go of a data source that is destroyed.
    platform::DataSource* DataSource() const;
    void SetDataSource(platform::DataSource* value);
    // All but the two change-log buttons unless set otherwise; the visible buttons share
    // the navigator's width.
    TButtonSet VisibleButtons() const { return FVisibleButtons; }
    void SetVisibleButtons(const TButtonSet& value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);
    // Whether a delete asks first (on by default).
    bool ConfirmDelete() const { return FConfirmDelete; }
    void SetConfirmDelete(bool value) { FConfirmDelete = value; }
    // The buttons' hints, in button order.
    QStringList Hints() const { return FHints; }
    void SetHints(const QStringList& value);
    QToolButton* Buttons(TNavigateBtn Index) const;

    // A button's action, as a press runs it: BeforeAction, the dataset's operation (for an
    // open dataset only), then OnClick. Errors reach the caller.
    void BtnClick(TNavigateBtn Index);

    TNavClick BeforeAction;
    TNavClick OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class Link;
    class NavButton;
    friend class Link;
    friend class NavButton;

    void ActiveChanged();
    void DataChanged();
    void EditingChanged();
    void layOutButtons();
    void moveFocus(int step);

    std::array<NavButton*, ButtonCount> FButtons{};
    std::unique_ptr<Link> FDataLink;
    TButtonSet FVisibleButtons;
    QStringList FHints;
    bool FFlat = false;
    bool FConfirmDelete = true;
    int FocusedButton = nbFirst;
};
