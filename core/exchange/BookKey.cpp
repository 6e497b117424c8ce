#include "core/exchange/BookKey.h"

#include "core/media/Attachments.h"
#include "core/storage/BookSession.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"
#include "core/storage/Schema.h"

#include <QFile>
#include <QFileInfo>

namespace mb {

namespace {

const QString kTitle = QStringLiteral("同学录");
const QString kRestoreHint = QStringLiteral("可以用菜单“工具→恢复…”从备份恢复。");

bool isPlainSqlite(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

Result<qint64> count(Database& db, const QString& table)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(table)));
}

// integrity_check's English lines in plain words, by kind.
QString explainIntegrityLine(const QString& line)
{
    if (line.contains(QStringLiteral("missing from index")) || line.contains(QStringLiteral("wrong # of entries")))
        return QStringLiteral("按姓名查找用的索引与数据不一致");
    if (line.contains(QStringLiteral("never used")) || line.contains(QStringLiteral("freelist")))
        return QStringLiteral("文件中有没有用到的页（不影响数据）");
    return QStringLiteral("数据页损坏，有的记录可能读不出来");
}

} // namespace

BookDiagnosis diagnoseBook(const QString& bookPath, const std::function<Status()>& open)
{
    const QFileInfo info(bookPath);
    const QString name = info.fileName();
    if (!info.exists())
        return {BookState::Missing, QStringLiteral("数据库文件 %1 不存在。").arg(name)};
    if (info.size() < kCipherPageSize || info.size() % kCipherPageSize != 0)
        return {BookState::Damaged, QStringLiteral("数据库文件 %1 已损坏：文件不完整。").arg(name)};
    if (isPlainSqlite(bookPath))
        return {BookState::Damaged, QStringLiteral("数据库文件 %1 没有加密，不是同学录的数据库。").arg(name)};
    const Status db = open();
    if (db)
        return {BookState::Opens, QString()};
    if (db.message().contains(QStringLiteral("密码错误")))
        return {BookState::KeyRefused, QStringLiteral("密码不对，或者数据库文件 %1 的开头已损坏。").arg(name)};
    return {BookState::Damaged, QStringLiteral("无法打开数据库文件：%1").arg(db.message())};
}

std::optional<QString> startupPassword(const AppPaths& paths, const QString& initial, PasswordEntry& entry,
                                       Prompt& prompt, int tries)
{
    // A book not made yet is made with the initial password by the start-up that follows.
    if (readDatabaseFlag(paths.flagFile()) == kFlagBookToMake || !QFileInfo::exists(paths.database()))
        return initial;
    const BookDiagnosis first =
        diagnoseBook(paths.database(), [&] { return BookSession::tryPassword(paths.database(), initial); });
    if (first.state == BookState::Opens || first.state == BookState::Missing)
        return initial;
    if (first.state == BookState::Damaged) {
        prompt.message(first.message + QLatin1Char('\n') + kRestoreHint, kTitle, Prompt::Icon::Critical);
        return initial;
    }
    QString label = QStringLiteral("这本同学录设了密码。请输入密码：");
    for (int attempt = 1; attempt <= tries; ++attempt) {
        const std::optional<QString> typed = entry.password(kTitle, label);
        if (!typed) {
            prompt.message(QStringLiteral("没有输入密码，同学录将退出。"), kTitle, Prompt::Icon::Information);
            return std::nullopt;
        }
        if (!typed->isEmpty() && BookSession::tryPassword(paths.database(), *typed))
            return typed;
        label = QStringLiteral("密码不对。请再输入一次（还可以试 %1 次）：").arg(tries - attempt);
    }
    prompt.message(QStringLiteral("密码 %1 次都不对，同学录将退出。\n如果密码确实没有错，那么数据库文件可能已损坏：%2")
                       .arg(tries)
                       .arg(kRestoreHint),
                   kTitle, Prompt::Icon::Critical);
    return std::nullopt;
}

Status changeBookKey(BookSession& session, const QString& next)
{
    return session.changeKey(next);
}

std::optional<QString> changePasswordCommand(Prompt& prompt, PasswordEntry& entry, BookSession& session,
                                             const std::function<bool()>& releaseConnections)
{
    const QString title = QStringLiteral("设置密码");
    auto refuse = [&](const QString& why) {
        prompt.message(why + QStringLiteral("\n密码没有改。"), title, Prompt::Icon::Warning);
        return std::nullopt;
    };
    const std::optional<QString> current = entry.password(title, QStringLiteral("请输入现在的密码："));
    if (!current)
        return std::nullopt;
    if (current->isEmpty() || !session.acceptsPassword(*current))
        return refuse(QStringLiteral("现在的密码不对。"));
    const std::optional<QString> next = entry.password(title, QStringLiteral("请输入新密码："));
    if (!next)
        return std::nullopt;
    if (next->isEmpty())
        return refuse(QStringLiteral("密码不能是空的。"));
    const std::optional<QString> again = entry.password(title, QStringLiteral("请再输入一次新密码："));
    if (!again)
        return std::nullopt;
    if (*again != *next)
        return refuse(QStringLiteral("两次输入的新密码不一样。"));
    if (*next == *current)
        return refuse(QStringLiteral("新密码和现在的密码一样。"));
    if (releaseConnections && !releaseConnections())
        return refuse(QStringLiteral("请先保存或取消正在编辑的记录，关闭所有记录窗口后再设置密码。"));
    if (Status s = changeBookKey(session, *next); !s)
        return refuse(s.message());
    prompt.message(QStringLiteral("密码已经改好。以后启动同学录时要输入新密码，以前做的备份仍然用做备份时的密码。"), title,
                   Prompt::Icon::Information);
    return next;
}

BookCheck checkBook(const BookSession& session)
{
    BookCheck check;
    const AppPaths& paths = session.paths();
    std::optional<Database> opened;
    const BookDiagnosis opening = diagnoseBook(paths.database(), [&]() -> Status {
        Result<Database> db = session.openConnection();
        if (!db)
            return db.status();
        opened.emplace(std::move(db.value()));
        return Status::ok();
    });
    if (opening.state != BookState::Opens || !opened) {
        check.verdict = BookCheck::Verdict::CannotOpen;
        check.findings << opening.message;
        return check;
    }
    Database& db = *opened;
    QStringList findings;

    // Where SQLCipher has it, its own check of every page's code; an unknown pragma runs as nothing and has no
    // result column.
    Result<Statement> cipher = db.prepare(QStringLiteral("PRAGMA cipher_integrity_check"));
    if (cipher && cipher->columnCount() > 0) {
        int bad = 0;
        for (;;) {
            Result<bool> row = cipher->step();
            if (!row || !row.value())
                break;
            ++bad;
        }
        check.cipherCheck = bad == 0 ? QStringLiteral("每一页的加密校验码都正确")
                                     : QStringLiteral("有 %1 页的加密校验码不对").arg(bad);
        if (bad > 0)
            findings << QStringLiteral("有 %1 页数据被改动过或已损坏（加密校验不对）").arg(bad);
    } else {
        // The integrity check below reads every page, and SQLCipher checks each page's code as it decrypts it.
        check.cipherCheck = QStringLiteral("每一页都读过了，加密校验码都核对过");
    }

    Result<Statement> integrity = db.prepare(QStringLiteral("PRAGMA integrity_check"));
    if (!integrity) {
        findings << QStringLiteral("完整性检查无法进行：%1").arg(integrity.message());
    } else {
        QMap<QString, int> kinds;
        for (;;) {
            Result<bool> row = integrity->step();
            if (!row) {
                kinds[QStringLiteral("有的页读不出来（%1）").arg(row.message())] += 1;
                break;
            }
            if (!row.value())
                break;
            const QString line = integrity->column(0).toString();
            if (line != QStringLiteral("ok"))
                kinds[explainIntegrityLine(line)] += 1;
        }
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
            findings << QStringLiteral("%1（%2 处）").arg(it.key()).arg(it.value());
    }

    int* counts[] = {&check.teachers, &check.classmates, &check.corners};
    int i = 0;
    for (const TableDef* table : schema::allTables()) {
        Result<Statement> shape = db.prepare(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quoteIdentifier(table->name)));
        if (!shape || shape->columnCount() != table->columns.size()) {
            findings << QStringLiteral("缺少表 %1，或它的结构不对").arg(table->name);
            ++i;
            continue;
        }
        Result<qint64> n = count(db, table->name);
        *counts[i++] = n ? int(n.value()) : 0;
    }

    // Voice and video messages whose file is gone from the media folder.
    QStringList missing;
    for (const TableDef* table : {&schema::teacher(), &schema::classmates()}) {
        for (MediaKind kind : {MediaKind::Voice, MediaKind::Video}) {
            const AttachmentDef& def = attachmentDef(kind);
            Result<Statement> names = db.prepare(QStringLiteral("SELECT \"姓名\", %1 FROM %2 WHERE %1 <> ''")
                                                     .arg(quoteIdentifier(def.column), quoteIdentifier(table->name)));
            if (!names)
                continue;
            const QString folder = mediaFolder(paths, kind);
            for (;;) {
                Result<bool> row = names->step();
                if (!row || !row.value())
                    break;
                const QString file = names->column(1).toString().trimmed();
                const std::optional<QString> path = mediaFilePath(folder, file);
                if (!path || !QFileInfo(*path).isFile())
                    missing << QStringLiteral("%1 的%2“%3”").arg(names->column(0).toString(), def.column, file);
            }
        }
    }
    if (!missing.isEmpty()) {
        const qsizetype shown = std::min<qsizetype>(missing.size(), 10);
        QString list = missing.mid(0, shown).join(QStringLiteral("、"));
        if (missing.size() > shown)
            list += QStringLiteral(" 等");
        findings << QStringLiteral("%1 个语音或视频留言文件找不到：%2").arg(missing.size()).arg(list);
    }
    check.findings = findings;
    check.verdict = findings.isEmpty() ? BookCheck::Verdict::Sound : BookCheck::Verdict::Problems;
    return check;
}

QString describeBookCheck(const BookCheck& check)
{
    if (check.verdict == BookCheck::Verdict::CannotOpen)
        return QStringLiteral("数据库打不开。\n%1\n%2").arg(check.findings.join(QLatin1Char('\n')), kRestoreHint);
    const QString counts = QStringLiteral("老师 %1 位，同学 %2 位，校园一角 %3 处。")
                               .arg(check.teachers)
                               .arg(check.classmates)
                               .arg(check.corners);
    if (check.verdict == BookCheck::Verdict::Sound)
        return QStringLiteral("检查完毕，数据完好。\n%1\n%2。").arg(counts, check.cipherCheck);
    QStringList lines{QStringLiteral("检查发现了问题：")};
    for (const QString& f : check.findings)
        lines << QStringLiteral("· ") + f;
    lines << counts << check.cipherCheck + QStringLiteral("。");
    if (std::any_of(check.findings.cbegin(), check.findings.cend(),
                    [](const QString& f) { return !f.contains(QStringLiteral("留言文件")); }))
        lines << QStringLiteral("建议先做一个备份，再") + kRestoreHint;
    return lines.join(QLatin1Char('\n'));
}

} // namespace mb
