// Reference for the start-up benchmark: a bare WebKitGTK window of the same size showing a
// static page from memory. The page sends its timings through a script message handler; they
// are written to the file named by BANC_RAPPORT.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

// Opens a 1200×800 GTK window with a WebKit view that loads the inline page below and writes
// whatever text the page posts to the "rapport" message handler into the file named by
// BANC_RAPPORT. main registers the handler on a content manager, connects surRapport to it, builds
// the view from that manager, loads the page and runs the GTK loop until the window is destroyed.
// The page's script takes its own start time and, once a first-contentful-paint entry is seen,
// posts both times as JSON. The observer is buffered, so a paint that happened before it was
// attached is still reported.
static const char* PAGE = R"HTML(<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Fenêtre nue</title>
<script>
  const debut = performance.timeOrigin + performance.now();
  const envoyer = (fcp) => window.webkit.messageHandlers.rapport.postMessage(JSON.stringify({
    scriptMs: debut, premierRenduMs: fcp === null ? null : performance.timeOrigin + fcp }));
  new PerformanceObserver((l) => {
    const e = l.getEntriesByName('first-contentful-paint')[0];
    if (e) envoyer(e.startTime);
  }).observe({ type: 'paint', buffered: true });
</script></head>
<body><main><h1>TALMEK Flotix</h1><p>Version 2.1.0</p></main></body></html>)HTML";

// Each message reopens the file with "w", so a later message replaces an earlier report. Nothing
// is written when BANC_RAPPORT is unset or the file cannot be opened. The text is freed in every
// case.
static void surRapport(WebKitUserContentManager*, WebKitJavascriptResult* resultat, gpointer) {
  char* texte = jsc_value_to_string(webkit_javascript_result_get_js_value(resultat));
  if (const char* chemin = std::getenv("BANC_RAPPORT")) {
    if (FILE* f = std::fopen(chemin, "w")) {
      std::fputs(texte, f);
      std::fclose(f);
    }
  }
  g_free(texte);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(fenetre), "Fenêtre nue");
  gtk_window_set_default_size(GTK_WINDOW(fenetre), 1200, 800);
  WebKitUserContentManager* contenu = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(contenu, "rapport");
  // The "::rapport" detail must match the name registered on the line above and the page's
  // window.webkit.messageHandlers.rapport.
  g_signal_connect(contenu, "script-message-received::rapport", G_CALLBACK(surRapport), nullptr);
  GtkWidget* vue = webkit_web_view_new_with_user_content_manager(contenu);
  gtk_container_add(GTK_CONTAINER(fenetre), vue);
  // Closing the window ends gtk_main, so main returns 0.
  g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(vue), PAGE, "about:blank");
  gtk_widget_show_all(fenetre);
  gtk_main();
  return 0;
}
