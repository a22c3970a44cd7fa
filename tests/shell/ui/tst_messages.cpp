/*
 * Exercises the message and progress routines of the qv namespace through Qt Test. Most cases
 * install a message responder that records each MessageRequest and answers in place of a window,
 * so the kind, text, placement and factors of a request can be checked without user input. Other
 * cases let the real window open and drive it from inside its modal loop through onNextModal.
 * initTestCase creates progress and routes exit codes into m_exits, and cleanup removes the
 * responder and probe, hides progress and empties both lists, so no case inherits state from the
 * one before.
 */
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <DbError.h>
#include <Messages.h>
#include <Routines.h>

using namespace qv;

namespace {

// Runs check on the next modal window once it is open, from inside its event loop. The
// message routines process events before the window opens, so this waits for it.
void onNextModal(std::function<void(QWidget *)> check)
{
    // The timer is parented to qApp rather than living on the stack, so it outlives this function
    // and is released through deleteLater once it has fired its check.
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    // tries is captured by value and the lambda is mutable, so each poller keeps its own count; at
    // a 10 ms interval, 500 tries give about five seconds before it stops waiting.
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, check, tries = 0]() mutable {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && ++tries < 500)
            return;
        // The timer stops before check runs, so a check that re-enters the event loop by clicking
        // a button cannot be called a second time.
        poll->stop();
        poll->deleteLater();
        // QVERIFY inside a lambda only returns from the lambda, so on a timeout check is skipped
        // and the test sees its own checked flag still false.
        QVERIFY(modal);
        check(modal);
    });
    poll->start();
}

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void responderSeesRequests();
    void progressHiddenBeforeEveryMessage();
    void placement_data();
    void placement();
    void heightFactorAlignsTextTopLeft();
    void questionWindowAnswers_data();
    void questionWindowAnswers();
    void errorWindowHidesProgressAndShowsItsPicture();
    void nonModalInfoFreesItself();
    void connectionLost_data();
    void connectionLost();
    void databaseFailureForms_data();
    void databaseFailureForms();
    void progressDisablesItsOwner();
    void coreRoutinesReportThroughTheWindows();

private:
    // Every request the responder received, in call order.
    QList<MessageRequest> m_requests;
    // Codes passed to the exit hook; a non-empty list means a routine would have ended the
    // application.
    QList<int> m_exits;
};

void TestMessages::initTestCase()
{
    // Created once for the whole run, before any case shows or queries progress.
    Progress::Create();
    // The hook records the code instead of terminating, so connectionLost can count how often the
    // application would have closed.
    SetApplicationExit([this](int code) { m_exits << code; });
}

void TestMessages::cleanup()
{
    // Resetting the responder and probe keeps a case that sets them from steering the windows and
    // connection checks of the next case.
    SetMessageResponder(nullptr);
    SetConnectionLostProbe(nullptr);
    Progress::Hide();
    m_requests.clear();
    m_exits.clear();
}

void TestMessages::responderSeesRequests()
{
    SetMessageResponder([this](const MessageRequest &r) {
        m_requests << r;
        return true;
    });
    // Position and both factors are passed explicitly so the first request can be checked to carry
    // them through unchanged; the int 2 arrives as the double 2.0.
    ShowErrorMessage(QStringLiteral("Errore (ERR.C01)."), MessagePosition::LeftOfCentre, 1.5, 2);
    // AskYesNo returns the responder's answer, here true.
    QVERIFY(AskYesNo(QStringLiteral("Confermi?")));
    ShowInfoMessage(QStringLiteral("Fatto"), MessageAlignment::Left, true, false);
    ShowWarningMessage(QStringLiteral("Attenzione"));

    QCOMPARE(m_requests.size(), 4);
    QCOMPARE(m_requests[0].kind, MessageKind::Error);
    QCOMPARE(m_requests[0].text, QStringLiteral("Errore (ERR.C01)."));
    QCOMPARE(m_requests[0].position, MessagePosition::LeftOfCentre);
    QCOMPARE(m_requests[0].heightFactor, 1.5);
    QCOMPARE(m_requests[0].widthFactor, 2.0);
    QCOMPARE(m_requests[1].kind, MessageKind::Question);
    // A question given only its text is centred.
    QCOMPARE(m_requests[1].position, MessagePosition::Centred);
    QCOMPARE(m_requests[2].kind, MessageKind::Info);
    QCOMPARE(m_requests[2].alignment, MessageAlignment::Left);
    QVERIFY(m_requests[2].useMemo);
    // The third and fourth arguments of ShowInfoMessage arrive as useMemo true and modal false.
    QVERIFY(!m_requests[2].modal);
    QCOMPARE(m_requests[3].kind, MessageKind::Warning);
    // With a responder no window is ever created.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(w->objectName() != QLatin1String("STD_OK"));
}

void TestMessages::progressHiddenBeforeEveryMessage()
{
    QList<bool> visibleWhenAsked;
    // Each entry records whether progress was still visible at the moment a message reached the
    // responder.
    SetMessageResponder([&](const MessageRequest &) {
        visibleWhenAsked << Progress::isVisible();
        return false;
    });
    Progress::Show(QStringLiteral("Caricamento dati in corso..."));
    QVERIFY(Progress::isVisible());
    ShowErrorMessage(QStringLiteral("x"));
    // ShowWait between calls makes progress visible again, so each of the four entries tests its
    // own routine hiding it.
    Progress::ShowWait();
    AskYesNo(QStringLiteral("x"));
    Progress::ShowWait();
    ShowInfoMessage(QStringLiteral("x"));
    Progress::ShowWait();
    ShowWarningMessage(QStringLiteral("x"));
    QCOMPARE(visibleWhenAsked, QList<bool>({false, false, false, false}));
    QVERIFY(!Progress::isVisible()); // the caller does not show it again
}

void TestMessages::placement_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("position");
    QTest::addColumn<QSize>("designed");
    const int left = int(MessagePosition::LeftOfCentre);
    const int right = int(MessagePosition::RightOfCentre);
    const int centred = int(MessagePosition::Centred);
    // Each row pairs a kind with its designed size: questions use QuestionWindowSize, the other
    // kinds MessageWindowSize.
    QTest::newRow("message left of centre") << int(MessageKind::Error) << left << MessageWindowSize;
    QTest::newRow("message right of centre")
        << int(MessageKind::Info) << right << MessageWindowSize;
    QTest::newRow("question left of centre")
        << int(MessageKind::Question) << left << QuestionWindowSize;
    QTest::newRow("question right of centre")
        << int(MessageKind::Question) << right << QuestionWindowSize;
    QTest::newRow("message centred") << int(MessageKind::Warning) << centred << MessageWindowSize;
}

void TestMessages::placement()
{
    QFETCH(int, kind);
    QFETCH(int, position);
    QFETCH(QSize, designed);
    MessageRequest request{MessageKind(kind), QStringLiteral("Testo"), MessagePosition(position)};
    // The window is built directly rather than through a message routine, so the test shows it
    // itself and unique_ptr frees it when the row ends.
    std::unique_ptr<QDialog> window(CreateMessageWindow(request));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(window->size(), designed);
    // Example: a work area starting at 0 and 1920 wide gives a centre line at 960; a
    // left-of-centre window ends there and a right-of-centre one starts there.
    const int centreLine = work.left() + qRound(work.width() / 2.0);
    switch (MessagePosition(position)) {
    case MessagePosition::LeftOfCentre:
        QCOMPARE(window->x() + window->width(), centreLine);
        // Vertical centring uses the work area: a height of 1040 and a designed height of 267 give
        // top plus qRound(386.5), that is 387.
        QCOMPARE(window->y(), work.top() + qRound((work.height() - designed.height()) / 2.0));
        break;
    case MessagePosition::RightOfCentre:
        QCOMPARE(window->x(), centreLine);
        QCOMPARE(window->y(), work.top() + qRound((work.height() - designed.height()) / 2.0));
        break;
    case MessagePosition::Centred: {
        // Centred on the screen, allowing for the frame the window system adds.
        const QRect frame = window->frameGeometry();
        // The tolerance is the thicker of the two frame allowances; a frame 10 pixels wider and 30
        // taller lets each centre sit up to 31 pixels off.
        const int slack = qMax(frame.width() - window->width(), frame.height() - window->height());
        QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= slack + 1);
        QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= slack + 1);
    } break;
    }
    auto *label = window->findChild<QLabel *>(QStringLiteral("lbl_Testo"));
    QVERIFY(label);
    // Without a height factor above 1 the text stays centred.
    QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignCenter));
}

void TestMessages::heightFactorAlignsTextTopLeft()
{
    MessageRequest request{
        MessageKind::Error, QStringLiteral("Testo lungo"), MessagePosition::Centred, 1.5, 1};
    std::unique_ptr<QDialog> window(CreateMessageWindow(request));
    window->show();
    // The error window's designed 363 by 267 becomes 363 by qRound(400.5), that is 401, and the
    // text moves to the top left.
    QCOMPARE(window->size(), QSize(363, qRound(267 * 1.5)));
    auto *label = window->findChild<QLabel *>(QStringLiteral("lbl_Testo"));
    QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);

    // Width factor alone: wider, text still centred; factors up to 1 keep the design.
    MessageRequest wide{
        MessageKind::Question, QStringLiteral("x"), MessagePosition::Centred, 0.5, 1.2};
    std::unique_ptr<QDialog> question(CreateMessageWindow(wide));
    // 382 times 1.2 is 458.4, rounded to 458, while the height stays at the designed 226.
    QCOMPARE(question->size(), QSize(qRound(382 * 1.2), 226));
    QCOMPARE(question->findChild<QLabel *>(QStringLiteral("lbl_Testo"))->alignment(),
             Qt::Alignment(Qt::AlignCenter));
}

void TestMessages::questionWindowAnswers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("answer");
    // Rows are named after the expected captions; button holds the object name to click, and an
    // empty one means pressing Escape instead.
    QTest::newRow("Si") << "pb_Conferma" << true;
    QTest::newRow("No") << "pb_Annulla" << false;
    QTest::newRow("Escape") << "" << false;
}

void TestMessages::questionWindowAnswers()
{
    QFETCH(QString, button);
    QFETCH(bool, answer);
    bool checked = false;
    onNextModal([&](QWidget *modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("STD_YESNO"));
        // With no close button, only the two buttons or Escape can end the window.
        QVERIFY(!(modal->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(modal->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(modal->findChild<QLabel *>(QStringLiteral("lbl_Testo"))->text(),
                 QStringLiteral("Eliminare il cliente?"));
        QCOMPARE(modal->findChild<QPushButton *>(QStringLiteral("pb_Conferma"))->text(),
                 QStringLiteral("Si"));
        QCOMPARE(modal->findChild<QPushButton *>(QStringLiteral("pb_Annulla"))->text(),
                 QStringLiteral("No"));
        checked = true;
        if (button.isEmpty())
            QTest::keyClick(modal, Qt::Key_Escape);
        else
            QTest::mouseClick(modal->findChild<QPushButton *>(button), Qt::LeftButton);
    });
    // AskYesNo blocks in the modal loop until the check presses a button or Escape; Escape answers
    // false, like No.
    QCOMPARE(AskYesNo(QStringLiteral("Eliminare il cliente?")), answer);
    QVERIFY(checked);
    // Waits until the window has actually gone before cleanup runs.
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestMessages::errorWindowHidesProgressAndShowsItsPicture()
{
    Progress::Show(QStringLiteral("Caricamento dati in corso..."));
    bool checked = false;
    onNextModal([&](QWidget *modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("STD_OK"));
        // Progress shown before the call is already hidden while the error window is open.
        QVERIFY(!Progress::isVisible());
        // Of the three pictures only the error one is shown, and the memo area stays hidden.
        QVERIFY(modal->findChild<QLabel *>(QStringLiteral("ImgError"))->isVisible());
        QVERIFY(!modal->findChild<QLabel *>(QStringLiteral("ImgWarning"))->isVisible());
        QVERIFY(!modal->findChild<QLabel *>(QStringLiteral("imgAvviso"))->isVisible());
        QVERIFY(!modal->findChild<QWidget *>(QStringLiteral("SF_Info"))->isVisible());
        auto *ok = modal->findChild<QPushButton *>(QStringLiteral("pb_Conferma"));
        QCOMPARE(ok->text(), QStringLiteral("Ok"));
        checked = true;
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ShowErrorMessage(QStringLiteral("Errore lettura (ERR.M01).") + NewLines(2) +
                     QStringLiteral("(timeout)"));
    QVERIFY(checked);
    // An error without the connection markers, with the probe cleared by cleanup, requests no
    // exit.
    QVERIFY(m_exits.isEmpty());
}

void TestMessages::nonModalInfoFreesItself()
{
    // The window is not modal, so ShowInfoMessage returns while it stays open and the test finds
    // it among the top-level widgets.
    ShowInfoMessage(QStringLiteral("Lunga\nlista"), MessageAlignment::Left, true, false);
    QWidget *window = nullptr;
    // If several visible windows match, the last one listed is taken.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("STD_OK") && w->isVisible())
            window = w;
    }
    QVERIFY(window);
    QVERIFY(!window->isModal());
    auto *memo = window->findChild<QWidget *>(QStringLiteral("SF_Info"));
    QVERIFY(memo->isVisible());
    QVERIFY(!window->findChild<QLabel *>(QStringLiteral("lbl_Testo"))->isVisible());
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("imgAvviso"))->isVisible());
    // QPointer turns null when the window is deleted, showing that pressing Ok destroys it rather
    // than just hiding it.
    QPointer<QWidget> guard(window);
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("pb_Conferma")),
                      Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
}

void TestMessages::connectionLost_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("probe");
    QTest::addColumn<bool>("ends");
    // Only text holding all three markers counts as a lost connection; the rows with two of them
    // do not end the session.
    const QString all = QStringLiteral("Errore (ERR.C05).\r\n\r\n([DBNETLIB][ConnectionWrite "
                                       "(send()).]Errore di rete generico.)");
    QTest::newRow("all three markers") << all << false << true;
    QTest::newRow("without Errore di rete generico")
        << QStringLiteral("[DBNETLIB][ConnectionWrite (send()).]") << false << false;
    QTest::newRow("without DBNETLIB")
        << QStringLiteral("[ConnectionWrite] Errore di rete generico") << false << false;
    QTest::newRow("ordinary error") << QStringLiteral("Violazione di chiave") << false << false;
    QTest::newRow("session reports the loss")
        << QStringLiteral("Errore (ERR.C05).") << true << true;
}

void TestMessages::connectionLost()
{
    QFETCH(QString, text);
    QFETCH(bool, probe);
    QFETCH(bool, ends);
    SetMessageResponder([this](const MessageRequest &r) {
        m_requests << r;
        return true;
    });
    // The probe's answer is fixed per row, so the last row ends the session through the probe
    // alone, with text carrying no markers.
    SetConnectionLostProbe([probe] { return probe; });
    ShowErrorMessage(text);

    // Without a loss, only the failure itself is reported and no exit is requested.
    if (!ends) {
        QVERIFY(m_exits.isEmpty());
        QCOMPARE(m_requests.size(), 1);
        return;
    }
    // On a loss, exit is requested once, after a second error announcing that the application will
    // close.
    QCOMPARE(m_exits.size(), 1);
    QCOMPARE(m_requests.size(), 2);
    QCOMPARE(m_requests[0].text, text); // the operator first sees the failure itself
    QCOMPARE(m_requests[1].kind, MessageKind::Error);
    QCOMPARE(m_requests[1].text,
             QStringLiteral("La connessione con il database si è interrotta.\r\n\r\n"
                            "Quovanta si chiuderà, rilanciarlo\r\n"
                            "per continuare l'attività in corso."));
}

void TestMessages::databaseFailureForms_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("serverText");
    QTest::addColumn<bool>("inlineForm");
    QTest::addColumn<QString>("expected");

    const QString quoting = QStringLiteral(
        "duplicate key value violates unique constraint: (txCodCliente)=('L''ARTE')");
    // Standard form: sentence, code in parentheses, a full stop, a blank line, then the server
    // text trimmed and bracketed. Inline form: a colon, a space, a newline and the text as it
    // came.
    QTest::newRow("standard form trims and brackets")
        << int(DbError::Kind::Refused) << QStringLiteral("  Cliente non trovato. ") << false
        << QStringLiteral("Errore cambio stato cliente (ERR.C01).\r\n\r\n(Cliente non trovato.)");
    QTest::newRow("inline form keeps the text as it is")
        << int(DbError::Kind::Connection) << QStringLiteral("server irraggiungibile ") << true
        << QStringLiteral("Errore cambio stato cliente (ERR.C01): \nserver irraggiungibile ");
    // For a Statement failure the server text is replaced by a sentence naming only the code given
    // as the third DbError argument.
    QTest::newRow("refused statement, standard form")
        << int(DbError::Kind::Statement) << quoting << false
        << QString::fromUtf8("Errore cambio stato cliente (ERR.C01).\r\n\r\n(Il database ha "
                             "rifiutato la richiesta (codice 23505); il dettaglio è nel registro "
                             "di debug.)");
    QTest::newRow("refused statement, inline form")
        << int(DbError::Kind::Statement) << quoting << true
        << QString::fromUtf8("Errore cambio stato cliente (ERR.C01): \nIl database ha rifiutato "
                             "la richiesta (codice 23505); il dettaglio è nel registro di debug.");
}

// Every window reports a failure in one of two forms; what a server says about a statement
// (which can quote the values bound into it) never reaches the message, in either form.
void TestMessages::databaseFailureForms()
{
    QFETCH(int, kind);
    QFETCH(QString, serverText);
    QFETCH(bool, inlineForm);
    QFETCH(QString, expected);
    SetMessageResponder([this](const MessageRequest &r) {
        m_requests << r;
        return true;
    });
    // The third argument is the code that Statement failures report in place of the server text.
    const DbError error(DbError::Kind(kind), serverText, QStringLiteral("23505"));
    // Progress is shown first so the test can see ShowDbError hide it like the other routines.
    Progress::ShowWait();
    ShowDbError(QStringLiteral("Errore cambio stato cliente"),
                QStringLiteral("C01"),
                error,
                inlineForm ? DbErrorForm::Inline : DbErrorForm::Standard);
    ShowDbError(error); // a failure without a sentence of its own
    QVERIFY(!Progress::isVisible());
    QCOMPARE(m_requests.size(), 2);
    QCOMPARE(m_requests[0].kind, MessageKind::Error);
    QCOMPARE(m_requests[0].text, expected);
    QCOMPARE(m_requests[1].kind, MessageKind::Error);
    // Without a sentence of its own the server text is passed on untrimmed, except for Statement
    // failures, which still get the replacement sentence.
    if (DbError::Kind(kind) == DbError::Kind::Statement)
        QCOMPARE(m_requests[1].text,
                 QString::fromUtf8("Il database ha rifiutato la richiesta (codice 23505); il "
                                   "dettaglio è nel registro di debug."));
    else
        QCOMPARE(m_requests[1].text, serverText);
    QVERIFY(m_exits.isEmpty());
}

void TestMessages::progressDisablesItsOwner()
{
    QWidget owner;
    owner.show();
    // The third argument becomes the timer interval; Hide later puts it back to 100.
    Progress::Show(QStringLiteral("Rimozione prodotto in corso..."), &owner, 250);
    TSTD_PROGRESS *w = Progress::window();
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("STD_PROGRESS"));
    QVERIFY(w->isVisible());
    // The owner stays disabled while progress is up and is re-enabled by Hide.
    QVERIFY(!owner.isEnabled());
    QCOMPARE(w->FFormGen(), &owner);
    QCOMPARE(w->SF_Progress->text(), QStringLiteral("Rimozione prodotto in corso..."));
    QCOMPARE(w->TM_Progress->interval(), 250);
    // Right after Show the timer is not running and the bar is hidden.
    QVERIFY(!w->TM_Progress->isActive());
    QVERIFY(!w->PBAR_Progress->isVisible());
    // Show installs a wait cursor; Hide removes it, leaving no override cursor at all.
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QCOMPARE(w->size(), ProgressWindowSize);

    // Showing again while visible only replaces the text.
    Progress::Show(QStringLiteral("Altro"), &owner);
    QCOMPARE(w->SF_Progress->text(), QStringLiteral("Altro"));

    Progress::Hide();
    QVERIFY(!w->isVisible());
    QVERIFY(owner.isEnabled());
    // Hide also drops the owner, so a later Show without one disables nothing.
    QCOMPARE(w->FFormGen(), nullptr);
    QCOMPARE(w->TM_Progress->interval(), 100);
    QVERIFY(!QApplication::overrideCursor());

    Progress::ShowWait();
    // ShowWait uses its own fixed text, and Hide again leaves no override cursor.
    QCOMPARE(w->SF_Progress->text(), QStringLiteral("Attendere ..."));
    Progress::Hide();
    QVERIFY(!QApplication::overrideCursor());
}

void TestMessages::coreRoutinesReportThroughTheWindows()
{
    SetMessageResponder([this](const MessageRequest &r) {
        m_requests << r;
        return true;
    });
    Progress::ShowWait();
    // The path sits under a parent the test expects to be missing; ForceFolder returns false,
    // hides progress and reports one SystemError naming the path in brackets.
    QVERIFY(!ForceFolder(QStringLiteral("/nonexistent-parent/child")));
    QVERIFY(!Progress::isVisible());
    QCOMPARE(m_requests.size(), 1);
    QCOMPARE(m_requests[0].kind, MessageKind::SystemError);
    QCOMPARE(m_requests[0].text,
             QStringLiteral("Attenzione !  Impossibile creare la cartella "
                            "[/nonexistent-parent/child]."));
}

// QTEST_MAIN creates the QApplication the widgets need, and the moc include supplies the
// meta-object that registers the private slots as test cases.
QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
