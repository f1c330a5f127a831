#pragma once

#include "Exceptions.h"
#include "TDataSet.h"

#include <QList>
#include <QString>
#include <functional>

// A dataset over rows held by the test, as a provider would serve them: what it fetches is
// `packet`; what it posts is recorded in `applied`. `failWith` (when not empty) refuses every
// post with EDatabaseError and that text, and `applyHook` may throw to play any other refusing
// store.
class TMemoryDataSet : public TDataSet {
public:
    explicit TMemoryDataSet(QObject *owner = nullptr) : TDataSet(owner) {}

    TDataPacket packet;
    QList<TDelta> applied;
    QString failWith;
    std::function<void(const TDelta &)> applyHook;
    int fetchCount = 0;

protected:
    TDataPacket InternalFetch() override
    {
        ++fetchCount;
        return packet;
    }
    void InternalApply(const TDelta &delta) override
    {
        if (!failWith.isEmpty())
            throw EDatabaseError(failWith);
        if (applyHook)
            applyHook(delta);
        applied.append(delta);
    }
    QString UpdateTableName() const override { return QStringLiteral("T"); }
};
