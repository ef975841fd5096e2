// Windows: programs started with CreateProcessW (no console window, no command interpreter,
// only the handles they need), documents and links opened with ShellExecuteExW.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <memory>

#include "lanceur.h"
#include "unicode_windows.h"

namespace talmek {

namespace {

using plateforme::large;
using plateforme::messageSysteme;
using plateforme::utf8;

/** Owns a handle. */
struct Poignee {
  HANDLE h = nullptr;
  Poignee() = default;
  // INVALID_HANDLE_VALUE is stored as nullptr, so one null test covers both failure values:
  // CreateFileW fails with INVALID_HANDLE_VALUE, CreatePipe and CreateJobObjectW with null.
  explicit Poignee(HANDLE p) : h(p == INVALID_HANDLE_VALUE ? nullptr : p) {}
  Poignee(const Poignee&) = delete;
  Poignee& operator=(const Poignee&) = delete;
  ~Poignee() { fermer(); }
  // Resets to nullptr after closing, so a later call or the destructor never closes the same
  // handle twice.
  void fermer() {
    if (h != nullptr) ::CloseHandle(h);
    h = nullptr;
  }
};

// Throws ErreurLancement with the text messageSysteme builds from the Windows error code.
[[noreturn]] void echec(DWORD code) { throw ErreurLancement(messageSysteme(code)); }

// False both for a missing path and for a directory, so a folder named "x.exe" is never taken as
// the program.
bool fichierExiste(const std::wstring& chemin) {
  const DWORD a = ::GetFileAttributesW(chemin.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring joindre(std::wstring dossier, const std::wstring& nom) {
  // A separator is added only when the folder does not already end in one: "C:\\outils" + "a.exe"
  // gives "C:\\outils\\a.exe", while "C:\\outils\\" stays as it is.
  if (!dossier.empty() && dossier.back() != L'\\' && dossier.back() != L'/') dossier.push_back(L'\\');
  return dossier + nom;
}

bool absolu(const std::wstring& c) {
  // A drive letter with a separator ("C:\\x") or a UNC prefix ("\\\\srv"); a drive-relative "C:x"
  // and a bare "x" are not absolute.
  return (c.size() >= 3 && c[1] == L':' && (c[2] == L'\\' || c[2] == L'/')) || (c.size() >= 2 && c[0] == L'\\' && c[1] == L'\\');
}

/**
 * Starts the program. `entrees` are the only handles the child inherits (its standard handles);
 * nothing else of the host (sockets, files) reaches it.
 */
PROCESS_INFORMATION demarrer(const std::vector<std::string>& argv, HANDLE entree, HANDLE sortie, HANDLE erreurs,
                             DWORD drapeauxEnPlus = 0) {
  // An empty argv reaches trouverProgrammeWindows with an empty name, which throws, so argv is
  // never empty at the front() below.
  const std::wstring programme = trouverProgrammeWindows(argv.empty() ? std::string_view() : std::string_view(argv.front()));
  std::vector<std::string> vecteur = argv;
  // argv[0] becomes the resolved full path, so the child sees the same program name that
  // CreateProcessW runs.
  vecteur.front() = utf8(programme);
  std::wstring ligne = large(ligneCommandeWindows(vecteur));

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  // CREATE_NO_WINDOW keeps console programs from opening a console window; drapeauxEnPlus lets
  // demarrerProgramme add CREATE_SUSPENDED.
  DWORD drapeaux = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | drapeauxEnPlus;
  BOOL heriter = FALSE;
  std::unique_ptr<char[]> tamponAttributs;
  HANDLE herites[3] = {entree, sortie, erreurs};
  // With no standard input given, no standard handles are set and heriter stays FALSE, so the
  // child inherits nothing; lancerProgramme and demarrerProgramme start programs this way.
  if (entree != nullptr) {
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = entree;
    si.StartupInfo.hStdOutput = sortie;
    si.StartupInfo.hStdError = erreurs;
    heriter = TRUE;
    // The first call, with a null list, only reports the size the one-attribute list needs; it
    // fails by design, so its result is not checked.
    SIZE_T taille = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &taille);
    tamponAttributs = std::make_unique<char[]>(taille);
    si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(tamponAttributs.get());
    if (!::InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &taille)) echec(::GetLastError());
    // PROC_THREAD_ATTRIBUTE_HANDLE_LIST limits inheritance to these three handles, even though the
    // host's other handles may be inheritable.
    if (!::UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, herites,
                                     sizeof herites, nullptr, nullptr)) {
      const DWORD e = ::GetLastError();
      ::DeleteProcThreadAttributeList(si.lpAttributeList);
      echec(e);
    }
    si.StartupInfo.cb = sizeof si;
    drapeaux |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION pi{};
  const BOOL ok = ::CreateProcessW(programme.c_str(), ligne.data(), nullptr, nullptr, heriter, drapeaux, nullptr, nullptr,
                                   &si.StartupInfo, &pi);
  // The error is read before DeleteProcThreadAttributeList, which could overwrite it.
  const DWORD erreur = ::GetLastError();
  if (si.lpAttributeList != nullptr) ::DeleteProcThreadAttributeList(si.lpAttributeList);
  if (!ok) echec(erreur);
  return pi;
}

/** Moves what is waiting in a pipe into `sortie` (at most `limite` bytes kept). False once the
 *  pipe is closed on the other side and empty. */
bool vider(HANDLE tube, std::string& sortie, std::size_t limite, bool& recu) {
  // Reads are capped at this buffer size; the loop keeps reading until the pipe is empty.
  char tampon[8192];
  for (;;) {
    DWORD disponible = 0;
    // PeekNamedPipe fails once the write end is closed and nothing is left, which is the "closed"
    // result.
    if (!::PeekNamedPipe(tube, nullptr, 0, nullptr, &disponible, nullptr)) return false;
    if (disponible == 0) return true;
    DWORD lu = 0;
    if (!::ReadFile(tube, tampon, std::min<DWORD>(disponible, sizeof tampon), &lu, nullptr) || lu == 0) return false;
    recu = true;
    // Bytes past the limit are read but dropped, so a talkative child never blocks on a full pipe.
    // Example: limite 10, 8 bytes kept, 5 read: 2 are appended.
    const std::size_t garde = std::min<std::size_t>(lu, limite - std::min(limite, sortie.size()));
    sortie.append(tampon, garde);
  }
}

/** An anonymous pipe whose write end the child inherits and whose read end stays here. */
void creerTube(Poignee& lecture, Poignee& ecriture) {
  // The pipe is created inheritable; only the read end is then made non-inheritable, so the child
  // can receive the write end.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE l = nullptr, e = nullptr;
  if (!::CreatePipe(&l, &e, &sa, 0)) echec(::GetLastError());
  lecture.h = l;
  ecriture.h = e;
  ::SetHandleInformation(l, HANDLE_FLAG_INHERIT, 0);
}

/** Initialises COM on this thread for the shell call (released on destruction when we did it). */
struct Com {
  bool aLiberer;
  // S_FALSE (COM already initialised on this thread) also counts as success and needs its own
  // CoUninitialize; a failure such as a different apartment mode leaves nothing to release.
  Com() : aLiberer(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~Com() {
    if (aLiberer) ::CoUninitialize();
  }
};

// Case-sensitive prefix test; links skip the executable-type check in ouvreurSysteme.
bool estLien(std::string_view cible) { return cible.starts_with("https://") || cible.starts_with("http://"); }

}  // namespace

std::wstring trouverProgrammeWindows(std::string_view nom) {
  if (nom.empty()) throw ErreurLancement("aucun programme");
  std::wstring n = large(nom);
  const std::size_t barre = n.find_last_of(L"\\/");
  const std::size_t point = n.rfind(L'.');
  // ".exe" is added when the last path element has no dot: "outils\\calc" and "a.b\\calc" both
  // gain it, "calc.cmd" does not.
  if (point == std::wstring::npos || (barre != std::wstring::npos && point < barre)) n += L".exe";
  // A name with a separator or a colon is a path: it is checked as given and never searched.
  if (barre != std::wstring::npos || n.find(L':') != std::wstring::npos) {
    if (!fichierExiste(n)) echec(ERROR_FILE_NOT_FOUND);
    return n;
  }
  // Search order: the system directory first, then the absolute PATH entries; the current folder
  // is never searched.
  std::vector<std::wstring> dossiers;
  wchar_t systeme[MAX_PATH];
  const UINT t = ::GetSystemDirectoryW(systeme, MAX_PATH);
  if (t > 0 && t < MAX_PATH) dossiers.emplace_back(systeme, t);
  const DWORD taille = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (taille > 0) {
    std::wstring chemin(taille, L'\0');
    // The first call's size includes the terminating null and the second returns the length
    // without it, so the resize drops the null.
    chemin.resize(::GetEnvironmentVariableW(L"PATH", chemin.data(), taille));
    std::size_t debut = 0;
    // "<=" also visits the empty piece after a trailing ';'; absolu rejects empty pieces.
    while (debut <= chemin.size()) {
      std::size_t fin = chemin.find(L';', debut);
      if (fin == std::wstring::npos) fin = chemin.size();
      std::wstring d = chemin.substr(debut, fin - debut);
      if (d.size() >= 2 && d.front() == L'"' && d.back() == L'"') d = d.substr(1, d.size() - 2);
      if (absolu(d)) dossiers.push_back(std::move(d));  // relative entries would mean the current folder
      debut = fin + 1;
    }
  }
  for (const std::wstring& d : dossiers) {
    std::wstring candidat = joindre(d, n);
    if (fichierExiste(candidat)) return candidat;
  }
  echec(ERROR_FILE_NOT_FOUND);
}

void lancerProgramme(const std::vector<std::string>& argv) {
  PROCESS_INFORMATION pi = demarrer(argv, nullptr, nullptr, nullptr);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
}

ResultatExecution executerProgramme(const std::vector<std::string>& argv, const OptionsExecution& options) {
  Poignee lectureSortie, ecritureSortie, lectureErreurs, ecritureErreurs;
  creerTube(lectureSortie, ecritureSortie);
  creerTube(lectureErreurs, ecritureErreurs);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  // Standard input reads from NUL, so a child that reads input sees end of file at once; the
  // handle is inheritable so it can be passed in the handle list.
  Poignee vide(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
  if (vide.h == nullptr) echec(::GetLastError());

  PROCESS_INFORMATION pi = demarrer(argv, vide.h, ecritureSortie.h, ecritureErreurs.h);
  // The process handle is kept for waiting and the exit code; the thread handle is only closed.
  Poignee processus(pi.hProcess), fil(pi.hThread);
  // Our copies of the child's ends: the pipes end when the child (and its own children) close theirs.
  ecritureSortie.fermer();
  ecritureErreurs.fermer();
  vide.fermer();

  // Both pipes are polled from here: no thread to stop when a grandchild keeps them open.
  ResultatExecution r;
  using Horloge = std::chrono::steady_clock;
  // Deadline fixed once at start; without a delay the loop ends only when the process does.
  const auto limite = options.delai ? std::optional(Horloge::now() + *options.delai) : std::nullopt;
  bool ouverts[2] = {true, true};
  for (;;) {
    bool recu = false;
    if (ouverts[0]) ouverts[0] = vider(lectureSortie.h, r.sortie, options.limiteSortie, recu);
    if (ouverts[1]) ouverts[1] = vider(lectureErreurs.h, r.erreurs, options.limiteSortie, recu);
    // A zero time-out only tests whether the process has ended.
    const bool fini = ::WaitForSingleObject(processus.h, 0) == WAIT_OBJECT_0;
    if (fini) {
      // Everything the program wrote is in the pipes by now: read what is left, then stop.
      if (ouverts[0]) vider(lectureSortie.h, r.sortie, options.limiteSortie, recu);
      if (ouverts[1]) vider(lectureErreurs.h, r.erreurs, options.limiteSortie, recu);
      break;
    }
    // On time-out the process is ended with code 1 and waited for, so the code read below is 1.
    if (limite && Horloge::now() >= *limite) {
      r.delaiDepasse = true;
      ::TerminateProcess(processus.h, 1);
      ::WaitForSingleObject(processus.h, INFINITE);
      break;
    }
    // This waits on the process, so it returns early if the process ends: 2 ms while a pipe is
    // still open, 50 ms once both are closed.
    if (!recu) ::WaitForSingleObject(processus.h, (ouverts[0] || ouverts[1]) ? 2 : 50);
  }
  DWORD code = 0;
  // The result code is -1 when the exit code cannot be read.
  r.code = ::GetExitCodeProcess(processus.h, &code) ? static_cast<int>(code) : -1;
  return r;
}

struct Processus::Etat {
  Poignee job;
  Poignee port;       // completion port of the job: tells when its last process has ended
  Poignee processus;  // the process started
  // Set once the job reports no active process; it never goes back to false.
  bool fini = false;
  // Stays -1 until attendre reads the exit code of the started process.
  int statut = -1;
};

Processus::Processus() = default;
Processus::Processus(std::unique_ptr<Etat> etat) : etat_(std::move(etat)) {}
Processus::Processus(Processus&&) noexcept = default;
Processus& Processus::operator=(Processus&&) noexcept = default;
Processus::~Processus() = default;  // closing the job ends its processes (KILL_ON_JOB_CLOSE) only with the host

namespace {

DWORD processusActifs(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  // A failed query counts as zero processes, so attendre and termine then treat the job as
  // finished.
  if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr)) return 0;
  return info.ActiveProcesses;
}

}  // namespace

int Processus::attendre() {
  if (!etat_) return -1;
  while (!etat_->fini) {
    DWORD message = 0;
    ULONG_PTR cle = 0;
    LPOVERLAPPED donnees = nullptr;
    // The one-second time-out bounds how long a missed completion message delays the job-count
    // check below.
    const BOOL ok = ::GetQueuedCompletionStatus(etat_->port.h, &message, &cle, &donnees, 1000);
    // Completion of the job means no process in it, descendants included, is still running; the
    // completion key is not used.
    if ((ok && message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) || processusActifs(etat_->job.h) == 0) etat_->fini = true;
  }
  DWORD code = 0;
  if (etat_->statut < 0 && ::GetExitCodeProcess(etat_->processus.h, &code)) etat_->statut = static_cast<int>(code);
  return etat_->statut;
}

bool Processus::termine() {
  if (!etat_) return true;
  // Counts every process in the job, so this stays false while a descendant of the program is
  // still running.
  if (!etat_->fini && processusActifs(etat_->job.h) == 0) etat_->fini = true;
  return etat_->fini;
}

void Processus::tuer() {
  // Ends every process in the job with code 1; with no state it does nothing.
  if (etat_) ::TerminateJobObject(etat_->job.h, 1);
}

std::vector<unsigned long> Processus::identifiants() {
  if (!etat_) return {};
  // The header holds one id; the 255 more slots give room for 256.
  struct Liste {
    JOBOBJECT_BASIC_PROCESS_ID_LIST entete;
    ULONG_PTR suite[255];
  } liste{};
  std::vector<unsigned long> r;
  if (::QueryInformationJobObject(etat_->job.h, JobObjectBasicProcessIdList, &liste, sizeof liste, nullptr)) {
    for (DWORD i = 0; i < liste.entete.NumberOfProcessIdsInList; ++i)
      r.push_back(static_cast<unsigned long>(liste.entete.ProcessIdList[i]));
  }
  return r;
}

Processus demarrerProgramme(const std::vector<std::string>& argv) {
  auto etat = std::make_unique<Processus::Etat>();
  etat->job.h = ::CreateJobObjectW(nullptr, nullptr);
  if (etat->job.h == nullptr) echec(::GetLastError());
  // The program ends with the host (the job's last handle closes when the host ends).
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites{};
  // Without this limit, closing the job would leave its processes running.
  limites.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(etat->job.h, JobObjectExtendedLimitInformation, &limites, sizeof limites);
  etat->port.h = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (etat->port.h == nullptr) echec(::GetLastError());
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{};
  // The job handle doubles as completion key.
  association.CompletionKey = etat->job.h;
  association.CompletionPort = etat->port.h;
  ::SetInformationJobObject(etat->job.h, JobObjectAssociateCompletionPortInformation, &association, sizeof association);

  // The program starts suspended so it is placed in the job before it can start children, which
  // then belong to the job too.
  PROCESS_INFORMATION pi = demarrer(argv, nullptr, nullptr, nullptr, CREATE_SUSPENDED);
  etat->processus.h = pi.hProcess;
  Poignee fil(pi.hThread);
  // If the process cannot join the job it is ended; etat's handles close when the exception
  // unwinds.
  if (!::AssignProcessToJobObject(etat->job.h, pi.hProcess)) {
    const DWORD e = ::GetLastError();
    ::TerminateProcess(pi.hProcess, 1);
    echec(e);
  }
  ::ResumeThread(pi.hThread);
  // The thread resumes only after the job assignment has succeeded.
  return Processus(std::move(etat));
}

Ouvreur ouvreurSysteme() {
  return [](const std::string& cible) {
    // Executable file types are refused; http and https links bypass the check.
    if (!estLien(cible) && estTypeExecutableWindows(cible)) throw ErreurLancement("type de fichier exécutable : ouverture refusée");
    // COM stays initialised for the whole ShellExecuteExW call and is released when the lambda
    // returns.
    Com com;
    const std::wstring w = large(cible);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No error dialog; the call completes before returning (the worker thread may end soon after).
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | SEE_MASK_NOZONECHECKS;
    info.lpVerb = L"open";
    info.lpFile = w.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) echec(::GetLastError());
  };
}

}  // namespace talmek
