// The social network's JSON answers: the first byte picks the status (200, 400 or 500) and
// whether the request carried the session's token, the rest is the body, read as every graph request reads it, then walked as the album screens walk it.
#include "ImageCache.h"
#include "SocialAnswer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <cstdlib>

using namespace velm;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // An answer that reports an expired token closes the session (its file goes): keep every
    // file of the run in a folder of its own.
    static QByteArray home = QDir::tempPath().toUtf8() + "/quandel-fuzz-social-XXXXXX";
    if (mkdtemp(home.data())) {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(name, home.constData(), 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const int statuses[] = {200, 400, 500};
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const SocialGraph::Result result = readSocialAnswer(statuses[data[0] % 3], body, (data[0] / 3) % 2 == 0);
    if (!result.ok) {
        if (result.error.message.isEmpty())
            __builtin_trap();  // every failure says why
        return 0;
    }
    (void)result.object.value(QStringLiteral("paging")).toObject().value(QStringLiteral("next")).toString();
    for (const QJsonValue &v : result.object.value(QStringLiteral("data")).toArray()) {
        const QJsonObject o = v.toObject();
        (void)SocialGraph::isSafeId(o.value(QStringLiteral("id")).toString());
        (void)SocialGraph::isSafeId(o.value(QStringLiteral("cover_photo")).toString());
        (void)o.value(QStringLiteral("name")).toString();
        (void)o.value(QStringLiteral("count")).toInt();
        for (const char *key : {"picture", "source"})
            (void)ImageCache::isFetchable(QUrl(o.value(QLatin1String(key)).toString()));
    }
    return 0;
}
