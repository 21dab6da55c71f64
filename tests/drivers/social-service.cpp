// The project's strict stand-in for the social network, as a program: the graph service with
// its login dialog and token exchange, and a separate picture host, both on 127.0.0.1, serving
// sample albums (names with accents, CJK and markup-looking text) whose first album holds a
// photo with a face. It checks what a real service checks (see SocialTestService.h) and prints
// every request it refused and every leak of the token it saw.
//
//   velm-social-service [FACE.png]
//
// It writes the social* keys of the settings file in force ($XDG_CONFIG_HOME/quandel/quandel.conf),
// so the app started with the same XDG_CONFIG_HOME uses it; it runs until it is stopped.
#include "Settings.h"
#include "SocialTestService.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPainter>
#include <QTimer>
#include <cstdio>

using velm::test::SocialTestService;

namespace {

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage sample(QColor colour, QColor band)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.fillRect(QRect(150, 0, 100, 300), band);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString facePath = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VELM_TEST_DATA_DIR "/astronaut.png");
    const QImage face(facePath);
    if (face.isNull()) {
        std::fprintf(stderr, "velm-social-service: cannot read %s\n", qPrintable(facePath));
        return 2;
    }

    SocialTestService service;
    service.grantPublishOnAsk = true;
    const QString names[] = {QStringLiteral("Été à Zoë's café"), QStringLiteral("家族写真 2026"),
                             QStringLiteral("<b>Not bold</b> & <i>friends</i>"), QStringLiteral("Ålesund — fjords")};
    const QColor colours[] = {QColor(220, 120, 60), QColor(70, 130, 200), QColor(200, 80, 150), QColor(90, 160, 90)};
    service.albums = {};
    const QString pictures = service.other.baseAddress();
    for (int a = 0; a < 4; ++a) {
        const QString album = QStringLiteral("A%1").arg(a + 1);
        service.albums.append(QJsonObject{{"id", album}, {"name", names[a]}, {"cover_photo", QStringLiteral("C%1").arg(a + 1)},
                                          {"created_time", "2026-01-01T10:00:00+0000"}});
        service.pictures.insert(QStringLiteral("/cover/C%1.png").arg(a + 1), png(a == 0 ? face : sample(colours[a], Qt::white)));
        QJsonArray photos;
        for (int p = 0; p < 6; ++p) {
            const QString id = QStringLiteral("P%1%2").arg(a + 1).arg(p + 1);
            const QImage picture = a == 0 && p == 0 ? face : sample(colours[(a + p) % 4], colours[(a + p + 1) % 4]);
            service.pictures.insert(QStringLiteral("/thumb/%1.png").arg(id), png(picture.scaled(130, 130, Qt::KeepAspectRatio)));
            service.pictures.insert(QStringLiteral("/full/%1.png").arg(id), png(picture));
            photos.append(QJsonObject{{"id", id},
                                      {"created_time", "2026-01-01T10:00:00+0000"},
                                      {"picture", pictures + QStringLiteral("/thumb/%1.png").arg(id)},
                                      {"source", pictures + QStringLiteral("/full/%1.png").arg(id)}});
        }
        service.photos.insert(album, photos);
    }
    service.install();
    velm::Settings::sync();
    std::printf("graph service and login: %s\npicture host: %s\nsettings: %s\n", qPrintable(service.graph.baseAddress()),
                qPrintable(pictures), qPrintable(velm::Settings::filePath()));
    std::fflush(stdout);

    // Reports what was refused or leaked, as it happens.
    qsizetype told = 0, toldErrors = 0;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        const QStringList found = service.violations();
        for (qsizetype i = told; i < found.size(); ++i)
            std::printf("VIOLATION %s\n", qPrintable(found[i]));
        told = found.size();
        for (qsizetype i = toldErrors; i < service.tokenErrors.size(); ++i)
            std::printf("token request refused: %s\n", qPrintable(service.tokenErrors[i]));
        toldErrors = service.tokenErrors.size();
        std::fflush(stdout);
    });
    report.start(500);
    return app.exec();
}
