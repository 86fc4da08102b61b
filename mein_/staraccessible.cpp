#include "staraccessible.h"

#include "tform1.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMetaObject>

#include <array>

namespace {

// Said to whoever cannot see the star, in its own language: what its gestures do.
const QString gestures = QStringLiteral("クリックで日付と時刻を表示、長押しで写真の表示と非表示、右"
                                        "ドラッグで移動、右クリックでメニュー");

// Each gesture as an action: Qt's name for it, a short name and what it does.
struct Action
{
    QString name, shortName, description;
    void (TForm1::*request)();
};

const std::array<Action, 3> &actions()
{
    static const std::array<Action, 3> all = {{
        {QAccessibleActionInterface::pressAction(), QStringLiteral("日付と時刻"),
            QStringLiteral("クリックと同じく、吹き出しで日付と時刻を表示します"),
            &TForm1::clickByRequest},
        {QAccessibleActionInterface::toggleAction(), QStringLiteral("写真の表示と非表示"),
            QStringLiteral("長押しと同じく、写真を隠すか表示します"), &TForm1::longPressByRequest},
        {QAccessibleActionInterface::showMenuAction(), QStringLiteral("メニュー"),
            QStringLiteral("右クリックと同じく、メニューを開きます"), &TForm1::menuByRequest},
    }};
    return all;
}

const Action *find(const QString &name)
{
    for (const Action &action : actions())
        if (action.name == name)
            return &action;
    return nullptr;
}

class StarAccessible : public QAccessibleWidget
{
public:
    explicit StarAccessible(TForm1 &star)
        : QAccessibleWidget(&star, QAccessible::Button), mStar(star)
    {
    }

    // One object: the photograph inside is the star itself, not a part to visit.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return gestures;
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names;
        for (const Action &action : actions())
            names.append(action.name);
        return names;
    }

    QString localizedActionName(const QString &name) const override
    {
        const Action *action = find(name);
        return action ? action->shortName : QString();
    }

    QString localizedActionDescription(const QString &name) const override
    {
        const Action *action = find(name);
        return action ? action->description : QString();
    }

    void doAction(const QString &name) override
    {
        const Action *action = find(name);
        if (!action)
            return;
        // Queued: the tool's request is answered at once, and the menu's own event loop never
        // runs inside it.
        TForm1 *star = &mStar;
        QMetaObject::invokeMethod(
            star, [star, request = action->request] { (star->*request)(); }, Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    TForm1 &mStar;
};

} // namespace

QAccessibleInterface *starAccessible(const QString &, QObject *object)
{
    if (auto *star = dynamic_cast<TForm1 *>(object))
        return new StarAccessible(*star);
    return nullptr;
}
