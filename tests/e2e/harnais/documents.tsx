// Test page: the document viewer on the sheet, statement and blank form of each module, with the
// module screen's operations (save through the browser download, print through the hidden frame).
// Also exposes timing hooks for the documents benchmark.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { MODULES, moduleParId } from '../../../web/modules';
import type { Fiche } from '../../../web/modules/modele';
import { definirStructureCourante, structureParDefaut } from '../../../web/settings/structure';
import {
  VisualiseurDocument,
  composerDocumentModule,
  exporterPdfModule,
  genererPdfBase64,
  imprimerDocumentModule,
  memoriserOrientation,
  nomFichierPdfVisualiseur,
  orientationMemorisee,
  type Orientation,
  type TypeDocument,
} from '../../../web/documents';

definirStructureCourante({ ...structureParDefaut(), nomOrganisme: 'Transports Harnais', villeSignature: 'Pointe-Noire' });

/** A few records per module from its examples, padded to `n` copies with distinct ids. */
function fiches(moduleId: string, n = 3): Fiche[] {
  const m = moduleParId(moduleId)!;
  const modeles = m.exemples.length > 0 ? m.exemples : [{}];
  return Array.from({ length: n }, (_, i) => ({ ...modeles[i % modeles.length], id: `${moduleId}-f${i + 1}` }));
}

interface Ouvert {
  moduleId: string;
  type: TypeDocument;
  cibles: Fiche[];
  titre: string;
}

function Page() {
  const [ouvert, setOuvert] = useState<Ouvert | null>(null);
  const [statut, setStatut] = useState('');
  const [, rafraichir] = useState(0);
  const ouvrir = (moduleId: string, type: TypeDocument, n = 25) => {
    const m = moduleParId(moduleId)!;
    const cibles = type === 'fiche' ? fiches(moduleId, 1) : type === 'liste' ? fiches(moduleId, n) : [];
    const titre = type === 'fiche' ? m.objetCentral : type === 'liste' ? 'État — ' + m.nom : 'Fiche de saisie vierge — ' + m.nom;
    setStatut('');
    setOuvert({ moduleId, type, cibles, titre });
  };
  let viewer = null;
  if (ouvert) {
    const m = moduleParId(ouvert.moduleId)!;
    const orientation = orientationMemorisee(ouvert.type);
    const d = composerDocumentModule(m, ouvert.cibles, ouvert.titre, orientation, ouvert.type);
    viewer = (
      <VisualiseurDocument
        {...d}
        typeDocument={ouvert.type}
        genererPdfBase64={() => genererPdfBase64(d)}
        nomFichierPdf={nomFichierPdfVisualiseur(m, ouvert.type, orientation)}
        onChangerOrientation={(o: Orientation) => {
          memoriserOrientation(ouvert.type, o);
          rafraichir((n) => n + 1);
        }}
        onImprimer={async () => setStatut((await imprimerDocumentModule(m, ouvert.cibles, ouvert.titre, orientation, ouvert.type)).message)}
        onTelechargerPdf={async () => setStatut((await exporterPdfModule(m, ouvert.cibles, ouvert.titre, orientation, ouvert.type, false)).message)}
        onOuvrirExterne={async () => setStatut((await exporterPdfModule(m, ouvert.cibles, ouvert.titre, orientation, ouvert.type, true)).message)}
        onFermer={() => setOuvert(null)}
        statutOperation={statut}
      />
    );
  }
  return (
    <>
      {MODULES.map((m) => (
        <p>
          {(['fiche', 'liste', 'vierge'] as const).map((t) => (
            <button type="button" data-testid={`ouvrir-${t}-${m.id}`} onClick={() => ouvrir(m.id, t)}>
              {`${t} ${m.id}`}
            </button>
          ))}
        </p>
      ))}
      <button type="button" data-testid="ouvrir-liste-1000" onClick={() => ouvrir('module3', 'liste', 1000)}>
        État de 1 000 lignes
      </button>
      <output data-testid="statut-harnais">{statut}</output>
      {viewer}
    </>
  );
}

render(<Page />, document.getElementById('racine')!);

// Benchmark hooks: time to a rendered PDF (writer and fonts loaded on the first call).
(window as unknown as Record<string, unknown>).__documents = {
  async fiche(): Promise<{ ms: number; octets: number }> {
    const m = moduleParId('module3')!;
    const t0 = performance.now();
    const r = await genererPdfBase64(composerDocumentModule(m, fiches('module3', 1), m.objetCentral, 'portrait', 'fiche'));
    return { ms: performance.now() - t0, octets: Math.floor((r.base64.length * 3) / 4) };
  },
  /** A statement whose logo, signature and stamp are the given picture (WebP included). */
  async avecImages(dataUrl: string): Promise<{ ok: boolean; debut: string }> {
    const m = moduleParId('module1')!;
    const structure = { ...structureParDefaut(), afficherLogo: true, logoDataUrl: dataUrl, apposerSignature: true, signatureDataUrl: dataUrl, apposerCachet: true, cachetDataUrl: dataUrl };
    const d = { ...composerDocumentModule(m, fiches('module1', 1), m.objetCentral, 'portrait', 'fiche'), structure };
    const r = await genererPdfBase64(d);
    return { ok: r.ok, debut: atob(r.base64.slice(0, 8)).slice(0, 5) };
  },
  async etat(n: number): Promise<{ ms: number; octets: number }> {
    const m = moduleParId('module3')!;
    const t0 = performance.now();
    const r = await genererPdfBase64(composerDocumentModule(m, fiches('module3', n), 'État — ' + m.nom, 'landscape', 'liste'));
    return { ms: performance.now() - t0, octets: Math.floor((r.base64.length * 3) / 4) };
  },
};
