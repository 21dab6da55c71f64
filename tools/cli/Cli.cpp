#include "Cli.h"

#include "ChoicesManager.h"
#include "Image.h"
#include "MainThread.h"
#include "MarkerFile.h"
#include "QuandelTransformation.h"

#include <QSaveFile>

namespace velm {

namespace {

constexpr int kMaxWorkingSide = 2048;

const char *const kUsage =
    "usage: quandel-cli caricature PHOTO --markers FILE.json -o OUT.png [--device phone|phone-long|tablet] "
    "[--filter N]";

struct Options {
    QString photo, markers, output;
    QString device = QStringLiteral("phone");
    int filter = 0;
};

bool parseOptions(const QStringList &args, Options *o, QString *error)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto next = [&](QString *into) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            *into = args.at(++i);
            return true;
        };
        if (a == QLatin1String("--markers")) {
            if (!next(&o->markers))
                return false;
        } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
            if (!next(&o->output))
                return false;
        } else if (a == QLatin1String("--device")) {
            if (!next(&o->device))
                return false;
        } else if (a == QLatin1String("--filter")) {
            QString v;
            if (!next(&v))
                return false;
            bool ok = false;
            o->filter = v.toInt(&ok);
            if (!ok) {
                *error = QStringLiteral("--filter needs a number");
                return false;
            }
        } else if (a.startsWith(QLatin1Char('-'))) {
            *error = QStringLiteral("unknown option %1").arg(a);
            return false;
        } else if (o->photo.isEmpty()) {
            o->photo = a;
        } else {
            *error = QStringLiteral("unexpected argument %1").arg(a);
            return false;
        }
    }
    if (o->photo.isEmpty() || o->output.isEmpty() || o->markers.isEmpty()) {
        *error = QString::fromLatin1(kUsage);
        return false;
    }
    return true;
}

// Delegate that keeps the finished run for the waiting command.
class Collector : public VelmTransformationDelegate {
public:
    bool velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &t) override
    {
        result = t->getImage();
        error = t->errorString();
        done = true;
        return true;
    }
    Image result;
    QString error;
    bool done = false;
};

int caricature(const QStringList &args, QTextStream &out, QTextStream &err)
{
    Options o;
    QString error;
    if (!parseOptions(args, &o, &error)) {
        err << "quandel-cli: " << error << Qt::endl;
        return 2;
    }
    const std::optional<DeviceProfile> device = DeviceProfile::fromName(o.device);
    if (!device) {
        err << "quandel-cli: unknown device " << o.device << " (phone, phone-long or tablet)" << Qt::endl;
        return 2;
    }
    DeviceProfile::setCurrent(*device);

    const Image photo = Image::load(o.photo, &error);
    if (photo.isNull()) {
        err << "quandel-cli: " << o.photo << ": " << error << Qt::endl;
        return 1;
    }
    const QSize size = photo.bitmapSize();
    if (size.width() > kMaxWorkingSide || size.height() > kMaxWorkingSide) {
        err << "quandel-cli: the working photo is " << size.width() << " x " << size.height()
            << " pixels; at most " << kMaxWorkingSide << " a side" << Qt::endl;
        return 1;
    }

    ChoicesManager &choices = ChoicesManager::sharedManager();
    choices.reset();
    PhotoState &state = choices.state();
    if (!MarkerFile::read(o.markers, QSizeF(size), &state, &error)) {
        err << "quandel-cli: " << error << Qt::endl;
        return 1;
    }
    state.originalImage = photo;

    std::shared_ptr<VelmTransformation> run;
    if (o.filter == 0) {
        run = std::make_shared<QuandelTransformation>(photo);
    } else if (o.filter == 12) {
        state.effectVersion = QStringLiteral("mustache1");
        run = std::make_shared<QuandelTransformation>(photo, 12);
    } else {
        err << "quandel-cli: filter " << o.filter << " is not available" << Qt::endl;
        return 2;
    }

    auto dispatcher = std::make_shared<ManualDispatcher>();
    MainThread::setDispatcher(dispatcher);
    auto collector = std::make_shared<Collector>();
    run->setDelegate(collector);
    run->startTransformation();
    run.reset();
    dispatcher->pumpUntil([&] { return collector->done; }, 120.0);
    if (!collector->done) {
        err << "quandel-cli: the transformation did not finish" << Qt::endl;
        return 1;
    }
    if (collector->result.isNull()) {
        err << "quandel-cli: the transformation failed: " << collector->error << Qt::endl;
        return 1;
    }

    QSaveFile file(o.output);
    if (!file.open(QIODevice::WriteOnly) || !collector->result.bitmap().save(&file, "PNG") || !file.commit()) {
        err << "quandel-cli: cannot write " << o.output << ": " << file.errorString() << Qt::endl;
        return 1;
    }
    out << o.output << Qt::endl;
    return 0;
}

} // namespace

int Cli::run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.size() >= 2 && args.at(1) == QLatin1String("caricature"))
        return caricature(args.mid(1), out, err);
    err << kUsage << Qt::endl;
    return 2;
}

} // namespace velm
