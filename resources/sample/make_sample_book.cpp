// Makes the sample book at build time: an invented class with its teachers, classmates, campus corners, photos drawn
// here, an introduction and a voice message spoken by a speech synthesiser. The book is a real one, written through
// the program's own storage, so that opening it shows every window filled in.
//   make_sample_book OUTPUT_FOLDER VOICE_MESSAGE.wav
#include "core/common/Settings.h"
#include "core/intro/DocumentFile.h"
#include "core/photo/PhotoPreview.h"
#include "core/photo/PhotoReader.h"
#include "core/storage/AppPaths.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/ColumnRules.h"
#include "core/storage/Database.h"
#include "core/storage/PreviewStore.h"
#include "core/storage/Schema.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTextDocument>

#include <cstdio>
#include <optional>

using namespace mb;

namespace {

using Row = QList<std::pair<QString, QVariant>>;

// Encodes the image in memory as JPEG at quality 88. The bytes are what the photo column stores,
// and insert reads them back to make the preview.
QByteArray jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 88);
    return bytes;
}

// The parts of a portrait that differ from person to person. longHair adds a mass of hair behind
// the head, and glasses draws rims and a bridge over the eyes.
struct Look {
    QColor backdrop;
    QColor hair;
    QColor clothes;
    bool longHair;
    bool glasses;
};

// A friendly head-and-shoulders drawing, different for each person by colours and hair.
QImage portrait(const Look& look)
{
    // Every coordinate below is fixed to this 240 by 300 canvas. The face is centred on x 120.
    QImage image(240, 300, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The backdrop runs from 30% lighter at the top to its own colour at the bottom.
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, look.backdrop.lighter(130));
    sky.setColorAt(1, look.backdrop);
    p.fillRect(image.rect(), sky);
    const QColor skin(0xf3, 0xd2, 0xb5);
    p.setPen(Qt::NoPen);
    // Long hair is painted first, so the shoulders and face drawn after it cover its middle. It
    // then shows only around the head.
    if (look.longHair) {
        p.setBrush(look.hair);
        p.drawRoundedRect(QRectF(58, 70, 124, 150), 50, 50);
    }
    p.setBrush(look.clothes);
    QPainterPath shoulders;
    shoulders.moveTo(20, 300);
    shoulders.cubicTo(30, 215, 80, 205, 120, 205);
    shoulders.cubicTo(160, 205, 210, 215, 220, 300);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    p.setBrush(skin);
    // The neck goes before the face ellipse, so the chin overlaps its top edge.
    p.drawRect(QRectF(104, 170, 32, 40));
    p.drawEllipse(QRectF(70, 70, 100, 120));
    p.setBrush(look.hair);
    // A cap of hair: an arch over the head from x 68 to 172, coming back through a fringe curve to
    // its start.
    QPainterPath hair;
    hair.moveTo(68, 125);
    hair.cubicTo(60, 55, 180, 55, 172, 125);
    hair.cubicTo(160, 95, 120, 88, 96, 100);
    hair.cubicTo(86, 106, 74, 115, 68, 125);
    p.drawPath(hair);
    p.setBrush(QColor(0x33, 0x2a, 0x25));
    p.drawEllipse(QPointF(102, 130), 5, 6);
    p.drawEllipse(QPointF(138, 130), 5, 6);
    p.setPen(QPen(QColor(0xb5, 0x5a, 0x4a), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Arc angles are in sixteenths of a degree. It starts at 200° and spans 140°, so the arc runs
    // from 200° to 340°, along the lower side of the rectangle, as a smile.
    p.drawArc(QRectF(104, 145, 32, 22), 200 * 16, 140 * 16);
    if (look.glasses) {
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2.5));
        // The rims share the eyes' centres. With a radius of 14 they reach x 116 and 124, and the
        // bridge joins them there.
        p.drawEllipse(QPointF(102, 130), 14, 12);
        p.drawEllipse(QPointF(138, 130), 14, 12);
        p.drawLine(QPointF(116, 130), QPointF(124, 130));
    }
    p.end();
    return image;
}

// A vertical gradient from the top edge of r to its bottom edge.
void sky(QPainter& p, const QRectF& r, QColor top, QColor bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// A library front: sky, grass, a wall under a brown roof strip, windows, a door and a title above.
QImage library()
{
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    sky(p, QRectF(0, 0, 480, 320), QColor(0x8e, 0xc5, 0xf0), QColor(0xe3, 0xf1, 0xfb));
    p.fillRect(QRectF(0, 250, 480, 70), QColor(0x7a, 0xb5, 0x5c));
    p.fillRect(QRectF(90, 90, 300, 165), QColor(0xd9, 0xc7, 0xa7));
    p.fillRect(QRectF(80, 80, 320, 16), QColor(0x8d, 0x5a, 0x3c));
    // Six columns by three rows of windows, 46 px apart across and 42 px apart down. The last
    // column starts at 108 + 5·46 = 338 and ends at 366, inside the wall's 90 to 390.
    for (int col = 0; col < 6; ++col) {
        for (int row = 0; row < 3; ++row)
            p.fillRect(QRectF(108 + col * 46, 110 + row * 42, 28, 28), QColor(0x4a, 0x7a, 0xa8));
    }
    // The door is painted after the windows, so it covers the parts of the middle windows that it
    // overlaps.
    p.fillRect(QRectF(218, 200, 44, 55), QColor(0x6b, 0x42, 0x2c));
    p.setPen(QColor(0x5a, 0x3a, 0x20));
    p.setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 16, QFont::Bold));
    p.drawText(QRectF(90, 52, 300, 26), Qt::AlignCenter, QStringLiteral("图 书 馆"));
    p.end();
    return image;
}

QImage playground()
{
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The sky fills only the top 120 rows; the grass fills the rest.
    sky(p, QRectF(0, 0, 480, 120), QColor(0x6f, 0xb4, 0xe8), QColor(0xcf, 0xe8, 0xf8));
    p.fillRect(QRectF(0, 120, 480, 200), QColor(0x6c, 0xa8, 0x4e));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc2, 0x4a, 0x3a));
    // A red track with a green infield over it. The white lane line falls halfway between the two:
    // 55 = (30+80)/2, 162 = (145+180)/2, and a corner radius of 63 ≈ (80+45)/2.
    p.drawRoundedRect(QRectF(30, 145, 420, 160), 80, 80);
    p.setBrush(QColor(0x58, 0xa0, 0x45));
    p.drawRoundedRect(QRectF(80, 180, 320, 90), 45, 45);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(55, 162, 370, 126), 63, 63);
    // The centre line and circle sit at x 240, y 225, the middle of the infield's 180 to 270.
    p.drawLine(QPointF(240, 180), QPointF(240, 270));
    p.drawEllipse(QPointF(240, 225), 18, 18);
    // The flagpole by the track.
    p.setPen(QPen(QColor(0x88, 0x88, 0x88), 3));
    p.drawLine(QPointF(430, 140), QPointF(430, 40));
    // The flag starts one pixel right of the pole at x 430, so it does not paint over the pole's
    // line.
    p.fillRect(QRectF(431, 42, 34, 22), QColor(0xde, 0x29, 0x10));
    p.end();
    return image;
}

QImage ginkgoPath()
{
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    sky(p, QRectF(0, 0, 480, 320), QColor(0xa8, 0xd4, 0xf2), QColor(0xf3, 0xe9, 0xc6));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xcf, 0xb8, 0x8c));
    // A path that narrows from 360 px wide at the bottom to 80 px at y 150, so it seems to lead
    // away.
    QPolygonF path({QPointF(200, 150), QPointF(280, 150), QPointF(420, 320), QPointF(60, 320)});
    p.drawPolygon(path);
    QRandomGenerator leaves(2024); // the same picture at every build
    for (int side : {-1, 1}) {
        for (int i = 0; i < 4; ++i) {
            // depth is 1.0, 0.8, 0.6 and 0.4 for i 0 to 3. For i = 0 the trees stand at 240 ± 180
            // (x 60 and 420), grounded at y 320. For i = 3 they stand at 240 ± 114, grounded at y
            // 218. Trunk and crown shrink with depth.
            const qreal depth = 1.0 - i * 0.2;
            const qreal x = 240 + side * (70 + 110 * depth);
            const qreal ground = 150 + 170 * depth;
            p.setBrush(QColor(0x6b, 0x4a, 0x2f));
            p.drawRect(QRectF(x - 5 * depth, ground - 90 * depth, 10 * depth, 90 * depth));
            p.setBrush(QColor(0xf2, 0xb8, 0x1c));
            p.drawEllipse(QPointF(x, ground - 120 * depth), 45 * depth, 55 * depth);
        }
    }
    p.setBrush(QColor(0xf5, 0xc8, 0x3a));
    // Sixty fallen leaves. bounded(low, high) leaves out high, so x runs 60–419 and y runs
    // 230–317, along the lower part of the picture.
    for (int i = 0; i < 60; ++i)
        p.drawEllipse(QPointF(leaves.bounded(60, 420), leaves.bounded(230, 318)), 3, 2);
    p.end();
    return image;
}

// Writes one row as a single parameterised INSERT, naming only the columns the row lists. Each
// name must belong to the table, and each value must pass checkValue before storedValue converts
// it. Any failure prints a line to stderr and returns false. After the insert, each photo gets its
// preview stored.
bool insert(Database& db, const TableDef& table, const Row& row)
{
    QStringList names, marks;
    QList<QVariant> values;
    for (const auto& [name, value] : row) {
        const auto column = std::find_if(table.columns.begin(), table.columns.end(),
                                         [&](const ColumnDef& c) { return c.name == name; });
        // An unknown column stops the whole row before anything is written.
        if (column == table.columns.end()) {
            std::fprintf(stderr, "no column %s in %s\n", qPrintable(name), qPrintable(table.name));
            return false;
        }
        // The sample keeps every rule a save in the program keeps.
        if (Status s = checkValue(*column, value); !s) {
            std::fprintf(stderr, "%s\n", qPrintable(s.toString()));
            return false;
        }
        // Names, placeholders and values are appended together in row order, so the i-th name is
        // bound to the i-th value.
        names << quoteIdentifier(name);
        marks << QStringLiteral("?");
        values << storedValue(*column, value);
    }
    Result<Statement> stmt = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(quoteIdentifier(table.name), names.join(u','), marks.join(u',')));
    // A failure to prepare, bind or run is reported with the database's last error.
    if (!stmt || !stmt->bindAll(values) || !stmt->run()) {
        std::fprintf(stderr, "cannot insert into %s: %s\n", qPrintable(table.name), qPrintable(db.lastError().toString()));
        return false;
    }
    // Each photo's preview, as a confirm stores it: the sample's photos show at once like any confirmed one.
    const qint64 rowId = db.lastInsertRowId();
    for (const auto& [name, value] : row) {
        if (name != schema::kPhotoColumn)
            continue;
        const QByteArray photo = value.toByteArray();
        PhotoReader reader(photo);
        // When makePreview gives nothing, the ternary counts it as ok. The row stays, with no
        // preview stored.
        const std::optional<MadePreview> made = makePreview(reader, photo.size());
        if (Status s = made ? previews::replace(db, table.name, rowId, made->stored) : Status::ok(); !s) {
            std::fprintf(stderr, "cannot store a preview: %s\n", qPrintable(s.toString()));
            return false;
        }
    }
    return true;
}

// Rich text in HTML. main turns it into a QTextDocument and saves it as RTF where the program
// reads the introduction.
const QString kIntroduction = QStringLiteral(
    "<p align=\"center\" style=\"font-size:18pt; font-weight:bold; color:#8a1616;\">湖畔中学高三（二）班毕业纪念册</p>"
    "<p align=\"center\" style=\"font-size:11pt; color:#555555;\">2024 届 · 示例</p>"
    "<p style=\"font-size:11pt;\">湖畔中学坐落在镜湖南岸，校园里有一条两百米长的银杏道，秋天满地金黄。学校创办于 1956 年，"
    "“勤学、笃行、友爱”是它的校训。</p>"
    "<p style=\"font-size:11pt;\">高三（二）班有同学四十二人。三年里，我们在图书馆里准备过无数次考试，在操场上赢过一次"
    "运动会的接力冠军，也在银杏道上拍下了这本纪念册里的许多照片。</p>"
    "<p style=\"font-size:11pt; color:#1f4e79;\"><i>这是一本示例纪念册，人物和学校都是虚构的。"
    "它让您看看每个窗口填好以后的样子；您自己的纪念册不受影响。</i></p>");

} // namespace

// Steps run in order: clear the folder, make the storage, copy the voice file, open the database,
// then add teachers, classmates and campus corners, and last the introduction. It exits with 2 on
// wrong arguments and 1 at the first failure.
int main(int argc, char* argv[])
{
    // QFont and drawing text need a QGuiApplication, so it is made before any picture is drawn.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: make_sample_book OUTPUT_FOLDER VOICE_MESSAGE.wav\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString voice = QString::fromLocal8Bit(argv[2]);
    // The output folder is removed whole, so each build starts from an empty book.
    if (QDir(folder).exists() && !QDir(folder).removeRecursively()) {
        std::fprintf(stderr, "cannot clear %s\n", qPrintable(folder));
        return 1;
    }
    QDir().mkpath(folder);
    const AppPaths paths(folder);
    const QString password = defaultDatabasePassword();
    // Making the storage creates the media folders, so the music folder exists for the copy below.
    if (Status s = bootstrapStorage(paths, password); !s) {
        std::fprintf(stderr, "%s\n", qPrintable(s.toString()));
        return 1;
    }
    // The first teacher's 语音留言 column holds this same name, so the file copied here and the row
    // have to agree.
    const QString voiceName = QStringLiteral("林老师的寄语.wav");
    if (!QFile::copy(voice, paths.musicFolder() + u'/' + voiceName)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(voice));
        return 1;
    }

    Result<Database> db = Database::open(paths.database(), password);
    if (!db) {
        std::fprintf(stderr, "%s\n", qPrintable(db.toString()));
        return 1;
    }
    const QString photo = schema::kPhotoColumn;
    // Each teacher is a list of column and value pairs. A column a teacher doesn't list is left
    // out of that INSERT.
    const QList<Row> teachers = {
        {{u"姓名"_qs, u"林静怡"_qs}, {u"性别"_qs, u"女"_qs}, {u"执教课程"_qs, u"语文"_qs}, {u"生日"_qs, u"1978-4-12"_qs},
         {u"QQ"_qs, u"20240001"_qs}, {u"电话"_qs, u"0571-5550101"_qs}, {u"手机"_qs, u"13900000101"_qs},
         {u"E-Mail"_qs, u"lin.jingyi@example.com"_qs}, {u"工作单位"_qs, u"湖畔中学语文组"_qs},
         {u"家庭住址"_qs, u"镜湖南路 18 号"_qs}, {u"语音留言"_qs, voiceName},
         {u"恩师留言"_qs, u"愿你们永远保有读书的习惯，和对世界的好奇。"_qs}, {u"备注"_qs, u"班主任，带了我们三年。"_qs},
         {photo, jpeg(portrait({QColor(0xc9, 0xdd, 0xf0), QColor(0x2b, 0x1d, 0x16), QColor(0x9b, 0x3d, 0x5a), true, true}))}},
        {{u"姓名"_qs, u"周海涛"_qs}, {u"性别"_qs, u"男"_qs}, {u"执教课程"_qs, u"数学"_qs}, {u"生日"_qs, u"1975-9-3"_qs},
         {u"电话"_qs, u"0571-5550102"_qs}, {u"手机"_qs, u"13900000102"_qs}, {u"E-Mail"_qs, u"zhou.haitao@example.com"_qs},
         {u"工作单位"_qs, u"湖畔中学数学组"_qs}, {u"恩师留言"_qs, u"做题如做人：先想清楚，再动笔。"_qs},
         {photo, jpeg(portrait({QColor(0xd7, 0xe8, 0xc8), QColor(0x3a, 0x3a, 0x3a), QColor(0x2f, 0x4f, 0x6f), false, true}))}},
        {{u"姓名"_qs, u"何雪梅"_qs}, {u"性别"_qs, u"女"_qs}, {u"执教课程"_qs, u"英语"_qs}, {u"生日"_qs, u"1986-12-25"_qs},
         {u"手机"_qs, u"13900000103"_qs}, {u"E-Mail"_qs, u"he.xuemei@example.com"_qs}, {u"工作单位"_qs, u"湖畔中学外语组"_qs},
         {u"恩师留言"_qs, u"Keep reading, keep smiling. 前程似锦！"_qs},
         {photo, jpeg(portrait({QColor(0xf3, 0xdc, 0xc8), QColor(0x5a, 0x35, 0x20), QColor(0x3f, 0x7f, 0x5f), true, false}))}},
    };
    // What changes between classmates. The ids, numbers and address are worked out from each
    // classmate's place in the list.
    struct Mate {
        const char16_t* name;
        const char16_t* sex;
        const char16_t* birthday;
        const char16_t* hero;
        const char16_t* motto;
        const char16_t* words;
        Look look;
    };
    const Mate mates[] = {
        {u"陈思远", u"男", u"2006-3-8", u"我的爷爷", u"路虽远，行则将至。", u"下次同学会，我来订饭店！",
         {QColor(0xcd, 0xe3, 0xf5), QColor(0x22, 0x22, 0x22), QColor(0x2e, 0x5e, 0x9e), false, false}},
        {u"王雨桐", u"女", u"2006-7-21", u"居里夫人", u"温柔且坚定。", u"谢谢你们陪我走过最好的三年。",
         {QColor(0xf6, 0xd8, 0xe0), QColor(0x30, 0x20, 0x18), QColor(0xd0, 0x6a, 0x8a), true, false}},
        {u"李浩然", u"男", u"2005-11-30", u"林老师", u"不积跬步，无以至千里。", u"篮球场上见！",
         {QColor(0xe0, 0xe8, 0xd0), QColor(0x1a, 0x1a, 0x1a), QColor(0xe0, 0x8a, 0x2a), false, true}},
        {u"赵晓萌", u"女", u"2006-1-15", u"我的妈妈", u"做一个温暖的人。", u"记得给我写信，不许只发表情包。",
         {QColor(0xfb, 0xea, 0xc4), QColor(0x4a, 0x2a, 0x1a), QColor(0x5a, 0x8a, 0xc0), true, true}},
        {u"孙博文", u"男", u"2006-5-2", u"袁隆平", u"知识是用来创造的。", u"愿我们都成为自己想成为的人。",
         {QColor(0xd8, 0xd8, 0xf0), QColor(0x2a, 0x22, 0x1c), QColor(0x4a, 0x6a, 0x3a), false, false}},
        {u"刘欣怡", u"女", u"2006-9-9", u"张桂梅校长", u"心有所向，日复一日。", u"银杏道上的那张合影，我会一直留着。",
         {QColor(0xe4, 0xf4, 0xec), QColor(0x18, 0x12, 0x10), QColor(0x8a, 0x4a, 0xa0), true, false}},
    };
    for (const Row& row : teachers) {
        if (!insert(*db, schema::teacher(), row))
            return 1;
    }
    int number = 1;
    for (const Mate& m : mates) {
        // number runs 1 to 6, and padding to three digits gives 学号 2024001 to 2024006. QQ pads to
        // four digits (30240001), the mobile number likewise (13700000001, eleven digits), and the
        // house number is 100 + 7·number (107 to 142).
        const QString id = QStringLiteral("2024%1").arg(number, 3, 10, QLatin1Char('0'));
        const Row row = {{u"姓名"_qs, QString::fromUtf16(m.name)},
                         {u"性别"_qs, QString::fromUtf16(m.sex)},
                         {u"学号"_qs, id},
                         {u"生日"_qs, QString::fromUtf16(m.birthday)},
                         {u"QQ"_qs, QStringLiteral("3024%1").arg(number, 4, 10, QLatin1Char('0'))},
                         {u"手机"_qs, QStringLiteral("1370000%1").arg(number, 4, 10, QLatin1Char('0'))},
                         {u"E-Mail"_qs, QStringLiteral("student%1@example.com").arg(id)},
                         {u"最尊敬的人"_qs, QString::fromUtf16(m.hero)},
                         {u"家庭住址"_qs, QStringLiteral("镜湖北路 %1 号").arg(100 + number * 7)},
                         {u"同学赠言"_qs, QString::fromUtf16(m.words)},
                         {u"人生格言"_qs, QString::fromUtf16(m.motto)},
                         {photo, jpeg(portrait(m.look))}};
        if (!insert(*db, schema::classmates(), row))
            return 1;
        // Counts up only after a successful insert; any failure has already left main.
        ++number;
    }
    // Campus corners: a line of text and a drawn photo each, written to the school table.
    const QList<Row> corners = {
        {{u"文字简介"_qs, u"图书馆：三层小楼，二楼靠窗的位置总是最先被占满。"_qs}, {photo, jpeg(library())}},
        {{u"文字简介"_qs, u"操场：四百米的红色跑道，高二那年我们在这里拿了接力冠军。"_qs}, {photo, jpeg(playground())}},
        {{u"文字简介"_qs, u"银杏道：从校门通到教学楼，十一月的时候满地金黄。"_qs}, {photo, jpeg(ginkgoPath())}},
    };
    for (const Row& row : corners) {
        if (!insert(*db, schema::school(), row))
            return 1;
    }

    QTextDocument introduction;
    introduction.setHtml(kIntroduction);
    // Saved as RTF at the introduction path, the file the program's own introduction loader reads.
    if (Status s = saveRtfFile(introduction, paths.introduction()); !s) {
        std::fprintf(stderr, "%s\n", qPrintable(s.toString()));
        return 1;
    }
    return 0;
}
