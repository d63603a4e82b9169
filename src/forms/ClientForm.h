#pragma once
// The suite's unit UCliAncestro (TFrmCliAncestro).
// The common ancestor of the suite's client forms: the generic remote call, safe reading of
// variant arrays, control-tree helpers, and the list of components a form creates at run time.

#include "platform/com/Variant.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QTabWidget;
class SDCOMConnection;

// The toolkit's colour value: 0x00BBGGRR for a colour of its own, 0xFF000000 plus the
// system's colour index for a colour of the desktop scheme, or clNone.
using TColor = quint32;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clBtnFace = 0xFF00000F;

class TFrmCliAncestro : public QWidget {
    Q_OBJECT
public:
    // Builds the dialog to show, owned by owner.
    using DialogFactory = std::function<std::unique_ptr<QDialog>(QWidget* owner)>;

    explicit TFrmCliAncestro(QWidget* parent = nullptr);

    // The server's generic function FunctionName (see ExecRemoteFunctionTS in data/RemoteCalls.h).
    int ExecRemoteFunction(SDCOMConnection* DCOMConn, const QString& FunctionName,
                           const platform::Variant& pDataIn, platform::Variant& pDataOut, QString& pStError);
    static int ExecRemoteFunctionTS(SDCOMConnection* DCOMConn, const QString& FunctionName,
                                    const platform::Variant& pDataIn, platform::Variant& pDataOut,
                                    QString& pStError);
    // lSm is part of the suite's signature and has no meaning.
    static int ExecRemoteFunctionTS(qint16 lSm, SDCOMConnection* DCOMConn, const QString& FunctionName,
                                    const platform::Variant& pDataIn, platform::Variant& pDataOut,
                                    QString& pStError);

    // Element ValIndex of the array Value, or DefaultValue when Value is no array, the index
    // lies above the upper bound or the element is empty or null. An empty or null
    // DefaultValue gives the empty variant. An index below the lower bound raises the array's
    // bounds error.
    static platform::Variant ValOfVarArray(const platform::Variant& Value, int ValIndex,
                                           const platform::Variant& DefaultValue = platform::Variant());

    // Centres aControl horizontally (and, when doVertical, vertically) within the size of aParent.
    static void CenterControl(QWidget* aControl, const QWidget* aParent, bool doVertical);

    // Enables or disables pControl and every control inside it, and gives pControl aClEnabled
    // or aClDisabled as its colour; clNone leaves the colours alone.
    static void PropagateEnable(QWidget* pControl, bool Value, TColor aClEnabled, TColor aClDisabled);
    static void PropagateEnable(const QList<QWidget*>& pControls, bool Value, TColor aClEnabled,
                                TColor aClDisabled);

    // Hides every tab when HideTabs, makes page aPageIndex active when there is such a page
    // (else the active page stays), and shows or hides the active page's tab.
    static void SetPageControlTab(QTabWidget* aPageControl, int aPageIndex, bool ActivePageTabVisible,
                                  bool HideTabs);

    // The dependency-information dialog: built by createDialog with this form as owner,
    // shown modally and freed afterwards.
    void ShowDependInfo(const DialogFactory& createDialog);
};

// Components created at run time, owned by the list: destroying the list destroys every item
// still in it. A slot is empty when it was added empty or its item was destroyed elsewhere
// (by a Qt parent, for one).
class TKListComponents {
public:
    TKListComponents() = default;
    ~TKListComponents();
    TKListComponents(const TKListComponents&) = delete;
    TKListComponents& operator=(const TKListComponents&) = delete;

    // Appends a plain component without owner; returns its index.
    int Add();
    // Appends item, which the list then owns; a null item is an empty slot.
    int Add(std::unique_ptr<QObject> item);

    int Count() const;
    // Null for an empty slot; an index outside the list raises EListError.
    QObject* Items(int aIndex) const;

    // The first item whose name, trimmed and without regard to case, is aName trimmed.
    QObject* ItemByName(const QString& aName) const;
    // Whether that item exists and is an aClass or a descendant of it.
    bool ItemIs(const QString& aName, const QMetaObject& aClass) const;
    // Whether slot aIndex holds an aClass or a descendant of it.
    bool ItemIs(int aIndex, const QMetaObject& aClass) const;

private:
    std::vector<QPointer<QObject>> items_;
};
