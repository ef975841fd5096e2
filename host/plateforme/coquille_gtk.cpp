// WebKitGTK shell: GTK 3 window, WebKit view, custom scheme talmek://app/ serving the embedded
// content, command bridge through a script message handler with reply.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "politique.h"
#include "plateforme/coquille.h"

namespace talmek {
namespace {

// This name must match window.webkit.messageHandlers.talmek in kScriptPont and the signal detail
// connected in the constructor.
constexpr const char* kNomCanal = "talmek";

// Page side of the bridge, injected before any script of the page.
constexpr const char* kScriptPont = R"JS((() => {
  const canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.talmek;
  if (!canal) return;
  const enErreur = (e) => new Error(e instanceof Error ? e.message : typeof e === 'string' ? e : String(e));
  const invoke = (commande, args) => {
    let texte;
    try {
      texte = args === undefined || args === null ? '{}' : JSON.stringify(args);
    } catch (e) {
      return Promise.reject(enErreur(e));
    }
    return canal
      .postMessage({ commande: String(commande), arguments: typeof texte === 'string' ? texte : '{}' })
      .then((r) => (r === undefined ? null : r), (e) => { throw enErreur(e); });
  };
  Object.defineProperty(window, '__TALMEK_HOTE__', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

// The trailing slash keeps a prefix test from accepting a longer host that only starts with the
// same text.
std::string prefixeOrigine() { return std::string(kOrigineContenu) + "/"; }

// substr clamps to the text length, so text shorter than debut compares unequal instead of
// throwing.
bool commencePar(std::string_view texte, std::string_view debut) {
  return texte.substr(0, debut.size()) == debut;
}

// ---- Custom scheme --------------------------------------------------------------------------

void repondre(WebKitURISchemeRequest* requete, guint statut, const char* raison, std::string corps,
              std::string_view type, const std::string* politique) {
  // The size is read before the move empties corps.
  const auto taille = static_cast<gint64>(corps.size());
  // The body moves to the heap. GBytes points into it without a copy, and the free function
  // deletes the string when the last reference to the bytes goes.
  auto* texte = new std::string(std::move(corps));
  GBytes* octets = g_bytes_new_with_free_func(texte->data(), texte->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, texte);
  GInputStream* flux = g_memory_input_stream_new_from_bytes(octets);
  // The stream holds its own reference to the bytes, so the data stay alive after this unref.
  g_bytes_unref(octets);

  WebKitURISchemeResponse* reponse = webkit_uri_scheme_response_new(flux, taille);
  g_object_unref(flux);
  webkit_uri_scheme_response_set_status(reponse, statut, raison);
  // The MIME type alone; the charset travels in the Content-Type header.
  const std::string typeComplet(type);
  // For example, "text/html; charset=utf-8" gives "text/html". A type with no ';' is kept whole
  // because find returns npos.
  const std::string mime = typeComplet.substr(0, typeComplet.find(';'));
  webkit_uri_scheme_response_set_content_type(reponse, mime.c_str());
  SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(entetes, "Content-Type", typeComplet.c_str());
  soup_message_headers_append(entetes, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(entetes, "Cache-Control", "no-cache");
  // Callers pass a policy only for HTML documents; every other response goes without the header.
  if (politique != nullptr) soup_message_headers_append(entetes, "Content-Security-Policy", politique->c_str());
  webkit_uri_scheme_response_set_http_headers(reponse, entetes);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(requete, reponse);
  g_object_unref(reponse);
}

// User data of the scheme handler. It is a member of the shell, so the pointer given to WebKit
// stays valid as long as the shell.
struct Service {
  std::string politique;
};

void servirContenu(WebKitURISchemeRequest* requete, gpointer donnees) {
  const auto* service = static_cast<const Service*>(donnees);
  const char* methode = webkit_uri_scheme_request_get_http_method(requete);
  // A null method is served like GET; any method other than GET or HEAD gets 405.
  if (methode != nullptr && g_strcmp0(methode, "GET") != 0 && g_strcmp0(methode, "HEAD") != 0) {
    repondre(requete, 405, "Method Not Allowed", "Méthode non autorisée", "text/plain; charset=utf-8", nullptr);
    return;
  }
  // Only the origin talmek://app is served; the path is percent-decoded by GUri.
  std::string chemin;
  // Another host or an unparsable URI leaves chemin empty, and the next step then turns it into
  // /index.html.
  GUri* adresse = g_uri_parse(webkit_uri_scheme_request_get_uri(requete), G_URI_FLAGS_NONE, nullptr);
  if (adresse != nullptr) {
    if (g_strcmp0(g_uri_get_host(adresse), "app") == 0) chemin = g_uri_get_path(adresse);
    g_uri_unref(adresse);
  }
  if (chemin.empty() || chemin == "/") chemin = "/index.html";

  std::optional<std::string> contenu;
  try {
    // A thrown error becomes a 500 with its message as the body. A nullopt result means the asset
    // is absent and becomes a 404 naming the path.
    contenu = lireActif(chemin);
  } catch (const std::exception& e) {
    repondre(requete, 500, "Internal Server Error", e.what(), "text/plain; charset=utf-8", nullptr);
    return;
  }
  if (!contenu) {
    repondre(requete, 404, "Not Found", "Introuvable : " + chemin, "text/plain; charset=utf-8", nullptr);
    return;
  }
  const std::string_view type = typeContenu(chemin);
  // This is a prefix test, so a type carrying a charset parameter still counts as HTML and
  // receives the policy header.
  const bool html = commencePar(type, "text/html");
  repondre(requete, 200, "OK", std::move(*contenu), type, html ? &service->politique : nullptr);
}

// ---- Command bridge -------------------------------------------------------------------------

struct Appel {
  std::shared_ptr<const RegistreCommandes> registre;  // outlives the shell if a call is still running
  std::string commande;
  std::string arguments;
  ReponseCommande reponse;
  // Each of these two pointers holds a reference taken in surMessage and released by ~Appel.
  WebKitScriptMessageReply* reponseScript;
  JSCContext* contexte;

  ~Appel() {
    webkit_script_message_reply_unref(reponseScript);
    g_object_unref(contexte);
  }
};

// Runs on a GIO worker thread. The boolean only signals completion; the response stays in the
// Appel for terminerAppel.
void executerAppel(GTask* tache, gpointer, gpointer donnees, GCancellable*) {
  auto* appel = static_cast<Appel*>(donnees);
  // The arguments text is handed over: freed once it is read, before the command runs.
  appel->reponse = appel->registre->executerEnPrenant(appel->commande, std::move(appel->arguments));
  g_task_return_boolean(tache, TRUE);
}

// Runs back on the main context once the worker is done. Success with text resolves the page's
// promise with a JS string and success without text resolves it with null. Failure rejects it with
// the error text.
void terminerAppel(GObject*, GAsyncResult* resultat, gpointer) {
  auto* appel = static_cast<Appel*>(g_task_get_task_data(G_TASK(resultat)));
  if (appel->reponse.ok) {
    JSCValue* valeur = nullptr;
    if (appel->reponse.valeur) {
      GBytes* octets = g_bytes_new(appel->reponse.valeur->data(), appel->reponse.valeur->size());
      valeur = jsc_value_new_string_from_bytes(appel->contexte, octets);
      g_bytes_unref(octets);
    } else {
      valeur = jsc_value_new_null(appel->contexte);
    }
    webkit_script_message_reply_return_value(appel->reponseScript, valeur);
    g_object_unref(valeur);
  } else {
    webkit_script_message_reply_return_error_message(appel->reponseScript, appel->reponse.erreur.c_str());
  }
}

// The result is nullopt when the property is missing or is not a string, for example a number.
std::optional<std::string> proprieteTexte(JSCValue* objet, const char* nom) {
  JSCValue* v = jsc_value_object_get_property(objet, nom);
  std::optional<std::string> texte;
  if (v != nullptr && jsc_value_is_string(v)) {
    GBytes* octets = jsc_value_to_string_as_bytes(v);
    gsize taille = 0;
    const auto* donnees = static_cast<const char*>(g_bytes_get_data(octets, &taille));
    // The copy uses the explicit size, so embedded NUL bytes survive.
    texte.emplace(donnees == nullptr ? "" : std::string(donnees, taille));
    g_bytes_unref(octets);
  }
  if (v != nullptr) g_object_unref(v);
  return texte;
}

// ---- Shell ----------------------------------------------------------------------------------

class CoquilleGtk final : public Coquille {
 public:
  CoquilleGtk(const DescriptionApplication& description, const DossiersApplication& dossiers)
      : description_(description), service_{description.politiqueSecurite} {
    // The folders are created with mode 0700, owner only. A failure throws with the errno text.
    for (const std::string& dossier : {dossiers.donnees, dossiers.cache}) {
      if (g_mkdir_with_parents(dossier.c_str(), 0700) != 0)
        throw ErreurCoquille("création du dossier " + dossier + " impossible : " + g_strerror(errno));
    }
    // Web storage persists under donnees and the HTTP cache under cache.
    WebKitWebsiteDataManager* donnees =
        webkit_website_data_manager_new("base-data-directory", dossiers.donnees.c_str(), "base-cache-directory",
                                        dossiers.cache.c_str(), nullptr);
    contexte_ = webkit_web_context_new_with_website_data_manager(donnees);
    // The context holds its own reference to the data manager, so ours is dropped here.
    g_object_unref(donnees);
    webkit_web_context_set_cache_model(contexte_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    const char* const langues[] = {"fr-FR", "fr", nullptr};
    webkit_web_context_set_preferred_languages(contexte_, langues);

    const std::string schema(kSchemaContenu);
    // No destroy notify is given because service_ belongs to the shell and is not freed
    // separately.
    webkit_web_context_register_uri_scheme(contexte_, schema.c_str(), &servirContenu, &service_, nullptr);
    WebKitSecurityManager* securite = webkit_web_context_get_security_manager(contexte_);
    // The scheme is registered as secure and CORS-enabled so that pages from it run as a secure
    // origin.
    webkit_security_manager_register_uri_scheme_as_secure(securite, schema.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, schema.c_str());

    contenu_ = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(contenu_, kNomCanal, nullptr);
    // The detailed signal name limits the callback to messages sent on the kNomCanal handler.
    g_signal_connect(contenu_, (std::string("script-message-with-reply-received::") + kNomCanal).c_str(),
                     G_CALLBACK(&CoquilleGtk::surMessage), this);
    // Injected first, so scripts added later by ajouterScriptDemarrage find window.__TALMEK_HOTE__
    // already defined.
    ajouterScript(kScriptPont);

    reglages_ = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(reglages_, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(reglages_, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(reglages_, FALSE);
    // Forms and lists: painting without the accelerated compositor renders the same pages and
    // saves about 80 MB in the web process.
    webkit_settings_set_hardware_acceleration_policy(reglages_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  // Handlers are disconnected before destroying the windows. Otherwise surFermeture would erase
  // from fenetres_ during this loop and call gtk_main_quit.
  ~CoquilleGtk() override {
    for (GtkWidget* f : fenetres_) {
      g_signal_handlers_disconnect_by_data(f, this);
      gtk_widget_destroy(f);
    }
    if (contenu_ != nullptr) {
      // The handler is unregistered while contenu_ is still referenced, before the final unref.
      webkit_user_content_manager_unregister_script_message_handler(contenu_, kNomCanal);
      g_signal_handlers_disconnect_by_data(contenu_, this);
      g_object_unref(contenu_);
    }
    if (reglages_ != nullptr) g_object_unref(reglages_);
    if (contexte_ != nullptr) g_object_unref(contexte_);
  }

  // The registry is shared, so any Appel still running keeps its own copy alive after the shell is
  // gone.
  RegistreCommandes& commandes() override { return *registre_; }

  void partagerEtats(EtatsPartages etats) override { etats_ = std::move(etats); }

  void ajouterScriptDemarrage(std::string source) override { ajouterScript(source.c_str()); }

  // Each call adds one window. All windows share the same context, content manager and settings.
  void creerFenetre(const DescriptionFenetre& description) override {
    GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(fenetre, description.libelle.c_str());
    gtk_window_set_title(GTK_WINDOW(fenetre), description.titre.c_str());
    gtk_window_set_default_size(GTK_WINDOW(fenetre), description.largeur, description.hauteur);
    gtk_window_set_resizable(GTK_WINDOW(fenetre), description.redimensionnable ? TRUE : FALSE);
    GdkGeometry geometrie{};
    geometrie.min_width = description.largeurMinimale;
    geometrie.min_height = description.hauteurMinimale;
    gtk_window_set_geometry_hints(GTK_WINDOW(fenetre), nullptr, &geometrie, GDK_HINT_MIN_SIZE);
    poserIcones(GTK_WINDOW(fenetre));

    GtkWidget* vue = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte_, "user-content-manager",
                                             contenu_, "settings", reglages_, nullptr));
    g_signal_connect(vue, "decide-policy", G_CALLBACK(&CoquilleGtk::surDecision), this);
    g_signal_connect(vue, "web-process-terminated", G_CALLBACK(&CoquilleGtk::surArretProcessusWeb), this);
    gtk_container_add(GTK_CONTAINER(fenetre), vue);
    g_signal_connect(fenetre, "destroy", G_CALLBACK(&CoquilleGtk::surFermeture), this);
    fenetres_.push_back(fenetre);

    const std::string& contenu = description.contenu;
    // A leading slash is dropped to avoid "//". For example, "/index.html" becomes prefix +
    // "index.html", and an empty content gives the bare prefix, which is served as /index.html.
    const std::string adresse = prefixeOrigine() + contenu.substr(!contenu.empty() && contenu.front() == '/' ? 1 : 0);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vue), adresse.c_str());
    gtk_widget_show_all(fenetre);
  }

  void executer() override {
    // Without a window nothing would ever call gtk_main_quit, so gtk_main would never return.
    if (fenetres_.empty()) throw ErreurCoquille("aucune fenêtre à afficher");
    gtk_main();
  }

 private:
  // Scripts go to the top frame only, at document start, in the order they are added.
  void ajouterScript(const char* source) {
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                               nullptr, nullptr);
    webkit_user_content_manager_add_script(contenu_, script);
    webkit_user_script_unref(script);
  }

  void poserIcones(GtkWindow* fenetre) {
    GList* images = nullptr;
    for (const Actif& icone : description_.icones) {
      std::string octets;
      try {
        // An icon that fails to decompress or decode is skipped. If no icon decodes, the window
        // keeps its default icon.
        octets = decompresserActif(icone);
      } catch (const std::exception&) {
        continue;
      }
      GdkPixbufLoader* lecteur = gdk_pixbuf_loader_new();
      if (gdk_pixbuf_loader_write(lecteur, reinterpret_cast<const guchar*>(octets.data()), octets.size(), nullptr) &&
          gdk_pixbuf_loader_close(lecteur, nullptr)) {
        // The pixbuf belongs to the loader that is unreferenced below, so the list takes its own
        // reference.
        if (GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(lecteur)) images = g_list_append(images, g_object_ref(image));
      } else {
        // The loader is closed even after a failed write, before it is unreferenced.
        gdk_pixbuf_loader_close(lecteur, nullptr);
      }
      g_object_unref(lecteur);
    }
    if (images != nullptr) {
      gtk_window_set_icon_list(fenetre, images);
      g_list_free_full(images, g_object_unref);
    }
  }

  // Only the embedded content may be shown: the bridge is never offered to another origin.
  static gboolean surDecision(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // FALSE leaves responses to WebKit's default handling. New-window requests are always refused.
    // Navigations pass only for the content origin, blobs it created, about:blank and
    // about:srcdoc.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view adresse = uri == nullptr ? std::string_view() : std::string_view(uri);
    const std::string blob = "blob:" + prefixeOrigine();
    if (commencePar(adresse, prefixeOrigine()) || commencePar(adresse, blob) || adresse == "about:blank" ||
        adresse == "about:srcdoc") {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static gboolean surMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reponse,
                             gpointer donnees) {
    auto* soi = static_cast<CoquilleGtk*>(donnees);
    // Refuse any page that is not the embedded content.
    bool origineValide = false;
    // The check passes when any open window currently shows a URI under the content origin.
    for (GtkWidget* f : soi->fenetres_) {
      GtkWidget* vue = gtk_bin_get_child(GTK_BIN(f));
      const char* uri = vue == nullptr ? nullptr : webkit_web_view_get_uri(WEBKIT_WEB_VIEW(vue));
      if (uri != nullptr && commencePar(uri, prefixeOrigine())) origineValide = true;
    }
    if (!origineValide) {
      webkit_script_message_reply_return_error_message(reponse, "Origine non autorisée");
      return TRUE;
    }
    // Both fields must be strings. The bridge script always sends arguments as text, '{}' when
    // omitted.
    const auto commande = jsc_value_is_object(message) ? proprieteTexte(message, "commande") : std::nullopt;
    const auto arguments = jsc_value_is_object(message) ? proprieteTexte(message, "arguments") : std::nullopt;
    if (!commande || !arguments) {
      webkit_script_message_reply_return_error_message(reponse, "Appel invalide");
      return TRUE;
    }
    // The reply and the JS context outlive this callback, so the Appel takes its own references to
    // both.
    auto* appel = new Appel{soi->registre_, *commande, *arguments, {}, webkit_script_message_reply_ref(reponse),
                            JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
    GTask* tache = g_task_new(nullptr, nullptr, &terminerAppel, nullptr);
    // The task data are freed when the task's last reference goes, which is after terminerAppel
    // has run.
    g_task_set_task_data(tache, appel, [](gpointer p) { delete static_cast<Appel*>(p); });
    g_task_run_in_thread(tache, &executerAppel);
    // The running thread keeps the task alive, so this reference can be dropped now.
    g_object_unref(tache);
    return TRUE;
  }

  // The page's data are in web storage: after a crash of the web process the page is reloaded
  // rather than left blank, a few times at most.
  static void surArretProcessusWeb(WebKitWebView* vue, WebKitWebProcessTerminationReason raison, gpointer donnees) {
    auto* soi = static_cast<CoquilleGtk*>(donnees);
    // Terminations requested through the API are not reloaded. The counter belongs to the shell,
    // not to a window, and is never reset, so there are at most three reloads in total.
    if (raison == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || soi->rechargements_ >= 3) return;
    ++soi->rechargements_;
    g_printerr("TALMEK : processus web arrêté (%d), rechargement de la page\n", static_cast<int>(raison));
    webkit_web_view_reload(vue);
  }

  static void surFermeture(GtkWidget* fenetre, gpointer donnees) {
    auto* soi = static_cast<CoquilleGtk*>(donnees);
    soi->fenetres_.erase(std::remove(soi->fenetres_.begin(), soi->fenetres_.end(), fenetre), soi->fenetres_.end());
    // When the last window is destroyed, gtk_main returns and executer ends.
    if (soi->fenetres_.empty()) gtk_main_quit();
  }

  DescriptionApplication description_;
  Service service_;
  // Shared with each Appel so that a running call can still use it after the shell is destroyed.
  std::shared_ptr<RegistreCommandes> registre_ = std::make_shared<RegistreCommandes>();
  EtatsPartages etats_;
  // The context, content manager and settings are owned references, each released in the
  // destructor when it is set.
  WebKitWebContext* contexte_ = nullptr;
  WebKitUserContentManager* contenu_ = nullptr;
  WebKitSettings* reglages_ = nullptr;
  std::vector<GtkWidget*> fenetres_;
  int rechargements_ = 0;
};

}  // namespace

// GTK is initialized before the shell is built. Without a reachable display, gtk_init_check fails
// and this throws.
std::unique_ptr<Coquille> creerCoquilleGtk(const DescriptionApplication& description, const DossiersApplication& dossiers) {
  if (!gtk_init_check(nullptr, nullptr))
    throw ErreurCoquille("impossible d'ouvrir l'affichage graphique (DISPLAY absent ou inaccessible)");
  return std::make_unique<CoquilleGtk>(description, dossiers);
}

}  // namespace talmek
