// Document entry points of the module screen (list tools, selection bar, record view, row actions)
// and the viewer host they open. The viewer lives in its own layer above the application.
import { messageErreur } from '../commun/erreurs';
import { fenetreEtroite } from '../commun/profil';
import { render, type ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { ouvrirWhatsApp } from '../bridge/fichiers';
import type { DefinitionModule, Fiche } from '../modules/modele';
import { structureCourante } from '../settings/structure';
import { resumeWhatsApp } from '../commun/resume-whatsapp';
import { composerDocumentModule } from './composition';
import { exporterPdfModule, imprimerDocumentModule, nomFichierPdfVisualiseur } from './operations';
import { exporterPdf, genererPdfBase64 } from './pdf';
import { imprimerDocument } from './impression';
import type { OptionsDocument } from './definition';
import { memoriserOrientation, orientationMemorisee, type Orientation, type TypeDocument } from './page';
import { SelecteurOrientation } from './SelecteurOrientation';
import { BarreAlignementModule, BoutonAlignement, rechargerAlignement, useCellulesAlignees, useModeAlignement } from './alignement-module';
import { VisualiseurDocument, type ProprietesVisualiseur } from './VisualiseurDocument';

/** A document shown by the viewer host, recomposed from its targets at every display. */
export interface DemandeModule {
  module: DefinitionModule;
  cibles: Fiche[];
  titre: string;
  type: TypeDocument;
}

/** Any document: the caller gives the viewer's properties (journal, synthesis report…). */
export type DemandeLibre = { proprietes: (fermer: () => void, statut: (m: string) => void) => Omit<ProprietesVisualiseur, 'onFermer'> };

type Etat = { demande: DemandeModule | DemandeLibre | null; statut: string; message: string; version: number };
let etat: Etat = { demande: null, statut: '', message: '', version: 0 };
const abonnes = new Set<() => void>();
function changer(m: Partial<Etat>): void {
  etat = { ...etat, ...m, version: etat.version + 1 };
  for (const f of abonnes) f();
}

let couche: HTMLElement | null = null;
function assurerCouche(): void {
  if (couche || typeof document === 'undefined') return;
  couche = document.createElement('div');
  couche.setAttribute('data-couche', 'documents');
  document.body.appendChild(couche);
  render(<HoteDocuments />, couche);
}

/** Opens the viewer on a module document. */
export function ouvrirDocumentModule(d: DemandeModule): void {
  assurerCouche();
  changer({ demande: d, statut: '', message: '' });
}

/** Opens the viewer on a document described by the caller. */
export function ouvrirDocumentLibre(d: DemandeLibre): void {
  assurerCouche();
  changer({ demande: d, statut: '', message: '' });
}

/** A document composed for an orientation (shell documents: synthesis, journal…). */
export interface DemandeComposee {
  composer: (o: Orientation) => OptionsDocument;
  nomFichier: (o: Orientation) => string;
  orientation: Orientation;
  typeDocument?: TypeDocument;
  /** Texts shown when a save or print returns no message of its own. */
  messages?: Partial<MessagesOperations>;
  /** Told the message of every save or print made from the viewer. */
  surResultat?: (message: string) => void;
}

export interface MessagesOperations {
  pdfEnregistre: string;
  pdfOuvert: string;
  echecPdf: string;
  impression: string;
  echecImpression: string;
}

const MESSAGES_OPERATIONS: MessagesOperations = {
  pdfEnregistre: 'PDF enregistré.',
  pdfOuvert: 'PDF ouvert.',
  echecPdf: "Échec de l'export PDF.",
  impression: 'Impression prête.',
  echecImpression: 'Impression impossible.',
};

/** Opens the viewer on a composed document; its orientation is kept while the viewer is open. */
export function ouvrirDocumentCompose(d: DemandeComposee): void {
  let orientation = d.orientation;
  const textes = { ...MESSAGES_OPERATIONS, ...d.messages };
  ouvrirDocumentLibre({
    proprietes: (_fermer, afficher) => {
      const statut = (m: string) => {
        afficher(m);
        d.surResultat?.(m);
      };
      const def = d.composer(orientation);
      const enregistrer = async (ouvrir: boolean) => {
        try {
          const r = await exporterPdf(def, d.nomFichier(orientation), ouvrir);
          statut(r.message || (!r.ok ? textes.echecPdf : ouvrir ? textes.pdfOuvert : textes.pdfEnregistre));
        } catch (e) {
          statut('Erreur export PDF : ' + messageErreur(e));
        }
      };
      return {
        ...def,
        typeDocument: d.typeDocument ?? 'fiche',
        genererPdfBase64: () => genererPdfBase64(def),
        nomFichierPdf: d.nomFichier(orientation),
        onChangerOrientation: (o: Orientation) => {
          orientation = o;
          changer({});
        },
        onImprimer: async () => {
          try {
            const r = await imprimerDocument(def);
            statut(r.message || (r.ok ? textes.impression : textes.echecImpression));
          } catch (e) {
            statut('Erreur impression : ' + messageErreur(e));
          }
        },
        onTelechargerPdf: () => enregistrer(false),
        onOuvrirExterne: () => enregistrer(true),
      };
    },
  });
}

/** Prints a composed document without the viewer; the message is shown briefly. */
export async function imprimerDocumentCompose(def: OptionsDocument): Promise<string> {
  try {
    const r = await imprimerDocument(def);
    annoncer(r.message || 'Impression prête.');
    return r.message || 'Impression prête.';
  } catch (e) {
    const m = 'Erreur impression : ' + messageErreur(e);
    annoncer(m);
    return m;
  }
}

export function fermerDocument(): void {
  changer({ demande: null, statut: '' });
}

/** Short message shown when an operation runs without the viewer (print from the list or sheet). */
function annoncer(message: string): void {
  assurerCouche();
  changer({ message });
}

export async function imprimerSansVisualiseur(d: DemandeModule): Promise<void> {
  const o = orientationMemorisee(d.type);
  const r = await imprimerDocumentModule(d.module, d.cibles, d.titre, o, d.type);
  annoncer(r.message);
}

function HoteDocuments() {
  const [, setV] = useState(0);
  useEffect(() => {
    const f = () => setV(etat.version);
    abonnes.add(f);
    // A change made between the first render and this subscription is shown now.
    f();
    return () => void abonnes.delete(f);
  }, []);
  useEffect(() => {
    if (!etat.message) return;
    const t = setTimeout(() => changer({ message: '' }), 6000);
    return () => clearTimeout(t);
  }, [etat.message]);
  const d = etat.demande;
  const bandeau = etat.message ? (
    <div class="documents-message" role="status" data-testid="documents-message">
      {etat.message}
    </div>
  ) : null;
  if (!d) return bandeau;
  const statut = (m: string) => changer({ statut: m });
  if ('proprietes' in d) {
    const p = d.proprietes(fermerDocument, statut);
    return <VisualiseurDocument {...p} statutOperation={etat.statut || p.statutOperation} onFermer={fermerDocument} />;
  }
  const { module, cibles, titre, type } = d;
  const orientation = orientationMemorisee(type);
  const definition = composerDocumentModule(module, cibles, titre, orientation, type);
  const exporter = async (ouvrir: boolean) => statut((await exporterPdfModule(module, cibles, titre, orientation, type, ouvrir)).message);
  const structure = structureCourante();
  return (
    <VisualiseurDocument
      {...definition}
      typeDocument={type}
      genererPdfBase64={() => genererPdfBase64(definition)}
      nomFichierPdf={nomFichierPdfVisualiseur(module, type, orientation)}
      onChangerOrientation={(o: Orientation) => {
        memoriserOrientation(type, o);
        changer({});
      }}
      onImprimer={async () => statut((await imprimerDocumentModule(module, cibles, titre, orientation, type)).message)}
      onTelechargerPdf={() => exporter(false)}
      onOuvrirExterne={() => exporter(true)}
      onPartager={
        cibles.length === 1 && type !== 'vierge'
          ? async () => {
              await ouvrirWhatsApp(resumeWhatsApp(module, cibles[0], structure.nomOrganisme, structure.devise || 'FCFA'));
            }
          : undefined
      }
      onFermer={fermerDocument}
      statutOperation={etat.statut}
    />
  );
}

// ---------------------------------------------------------------------------
// Buttons given to the module screen

/** Redraws when an orientation changes anywhere. */
function useOrientation(type: TypeDocument): [Orientation, (o: Orientation) => void] {
  const [o, setO] = useState(() => orientationMemorisee(type));
  return [
    o,
    (n) => {
      memoriserOrientation(type, n);
      setO(n);
    },
  ];
}

function OutilsListe({ module: m, fiches }: { module: DefinitionModule; fiches: Fiche[] }) {
  const [orientation, setOrientation] = useOrientation('liste');
  const ouvrir = () => ouvrirDocumentModule({ module: m, cibles: fiches, titre: 'État — ' + m.nom, type: 'liste' });
  return (
    <>
      <SelecteurOrientation valeur={orientation} typeDocument="liste" onChange={setOrientation} compact testIdPrefix="orientation-liste" />
      <BoutonAlignement module={m} fiches={fiches} />
      {fenetreEtroite() ? (
        <button type="button" class="bouton" data-testid={'pdf-liste-mobile-' + m.id} disabled={fiches.length === 0} onClick={ouvrir}>
          PDF
        </button>
      ) : (
        <button type="button" class="bouton" data-testid={'apercu-' + m.id} disabled={fiches.length === 0} onClick={ouvrir}>
          PDF / Imprimer la liste
        </button>
      )}
      <button
        type="button"
        class="bouton"
        data-testid={'fiche-vierge-' + m.id}
        onClick={() => ouvrirDocumentModule({ module: m, cibles: [], titre: 'Fiche de saisie vierge — ' + m.nom, type: 'vierge' })}
      >
        Fiche vierge papier
      </button>
    </>
  );
}

function ActionsSelection({ module: m, fiches }: { module: DefinitionModule; fiches: Fiche[] }) {
  const d: DemandeModule = { module: m, cibles: fiches, titre: `${m.nom} — Sélection (${fiches.length})`, type: 'liste' };
  return (
    <>
      <button type="button" class="bouton" data-testid={'apercu-selection-' + m.id} onClick={() => ouvrirDocumentModule(d)}>
        {`PDF / Imprimer la sélection (${fiches.length})`}
      </button>
      <button type="button" class="bouton" onClick={() => void imprimerSansVisualiseur(d)}>
        Imprimer
      </button>
    </>
  );
}

function ActionsFiche({ module: m, fiche }: { module: DefinitionModule; fiche: Fiche }) {
  const [orientation, setOrientation] = useOrientation('fiche');
  const d: DemandeModule = { module: m, cibles: [fiche], titre: m.objetCentral, type: 'fiche' };
  return (
    <>
      <SelecteurOrientation valeur={orientation} typeDocument="fiche" onChange={setOrientation} compact testIdPrefix="orientation-fiche" />
      <button type="button" class="bouton bouton-principal" data-testid={'pdf-' + m.id} onClick={() => ouvrirDocumentModule(d)}>
        Aperçu & PDF A4
      </button>
      <button type="button" class="bouton" data-testid={'imprimer-' + m.id} onClick={() => void imprimerSansVisualiseur(d)}>
        Imprimer
      </button>
    </>
  );
}

function ActionsLigne({ module: m, fiche, fermer }: { module: DefinitionModule; fiche: Fiche; fermer: () => void }) {
  const d: DemandeModule = { module: m, cibles: [fiche], titre: m.objetCentral, type: 'fiche' };
  return (
    <>
      <button
        type="button"
        class="bouton"
        data-testid={'action-pdf-ligne-' + m.id}
        onClick={() => {
          fermer();
          ouvrirDocumentModule(d);
        }}
      >
        Aperçu & PDF A4
      </button>
      <button
        type="button"
        class="bouton"
        onClick={() => {
          fermer();
          void imprimerSansVisualiseur(d);
        }}
      >
        Imprimer A4
      </button>
    </>
  );
}

function AvantTableau({ module: m, fiches }: { module: DefinitionModule; fiches: Fiche[] }) {
  // Opening a module's list reloads its stored layout and clears the selection.
  useEffect(() => {
    rechargerAlignement(m.id);
  }, [m.id]);
  return <BarreAlignementModule module={m} fiches={fiches} />;
}

/** The document hand-offs of the module screen. */
export const extensionsDocumentsModule = {
  outilsListe: (module: DefinitionModule, affichees: Fiche[]): ComponentChildren => <OutilsListe module={module} fiches={affichees} />,
  actionsSelection: (module: DefinitionModule, selection: Fiche[]): ComponentChildren => (
    <ActionsSelection module={module} fiches={selection} />
  ),
  actionsFiche: (module: DefinitionModule, fiche: Fiche): ComponentChildren => <ActionsFiche module={module} fiche={fiche} />,
  actionsLigne: (module: DefinitionModule, fiche: Fiche, fermer: () => void): ComponentChildren => (
    <ActionsLigne module={module} fiche={fiche} fermer={fermer} />
  ),
  avantTableau: (module: DefinitionModule, affichees: Fiche[]): ComponentChildren => <AvantTableau module={module} fiches={affichees} />,
  useCellules: useCellulesAlignees,
  useTableComplete: useModeAlignement,
};
