#pragma once
// The suite's unit Kdbcmcod (TDBCmbCodigoBox).
// A data-aware combo box over one field of a dataset: the field holds a code, the box
// shows the description of that code. Items are the descriptions, Codigos the codes at
// the same positions; the code shown is Codigos[currentIndex()], or the empty code when
// no item is selected.

#include "platform/dataset/DataSource.h"

#include <QComboBox>
#include <QStringList>
#include <QStyle>

#include <functional>
#include <memory>

class QPainter;

class TDBCmbCodigoBox : public QComboBox {
    Q_OBJECT
public:
    enum TComboBoxStyle {
        csDropDown,          // an edit part and a list (the default)
        csDropDownList,      // a list only
        csOwnerDrawFixed,    // a list only, drawn by OnDrawItem at ItemHeight
        csOwnerDrawVariable, // a list only, drawn by OnDrawItem at OnMeasureItem's heights
    };
    using TNotifyEvent = std::function<void(TDBCmbCodigoBox& Sender)>;
    // Index -1 draws the edit part with nothing selected. The painter comes with the
    // brush and pen of the item's state, as the list would draw it.
    using TDrawItemEvent =
        std::function<void(TDBCmbCodigoBox& Control, int Index, QPainter& Canvas, const QRect& Rect, QStyle::State State)>;
    using TMeasureItemEvent = std::function<void(TDBCmbCodigoBox& Control, int Index, int& Height)>;

    explicit TDBCmbCodigoBox(QWidget* AOwner = nullptr);
    ~TDBCmbCodigoBox() override;

    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle value);
    QString DataField() const;
    void SetDataField(const QString& value);
    // The link lets go of a data source that is destroyed.
    platform::DataSource* DataSource() const;
    void SetDataSource(platform::DataSource* value);
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    // Null while the dataset is closed or has no such field.
    platform::Field* Field() const;
    platform::FieldDataLink* DataLink() const { return FDataLink.get(); }

    // Assigning either list copies the lines and shows the field's value again; changing
    // Codigos in place does not.
    QStringList Items() const;
    void SetItems(const QStringList& value);
    QStringList& Codigos() { return FCodigos; }
    const QStringList& Codigos() const { return FCodigos; }
    void SetCodigos(const QStringList& value);
    int DropDownCount() const { return maxVisibleItems(); }
    void SetDropDownCount(int value) { setMaxVisibleItems(value); }
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value);

    // Raised for the user's changes only, never when the field's value is shown.
    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TNotifyEvent OnDropDown;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class OwnerDrawDelegate;

    bool ownerDrawn() const { return FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable; }
    QString currentCode() const;
    void DataChange();
    void UpdateData();
    void EditingChange();
    void Change();
    void Click();
    void userSelected(int index);
    void handleKey(QKeyEvent& event);
    void applyEditPartReadOnly();

    TComboBoxStyle FStyle = csDropDownList;
    std::unique_ptr<platform::FieldDataLink> FDataLink;
    QStringList FCodigos;
    int FItemHeight = 16;
};
