// Document viewer: an A4 sheet at true proportions with zoom, pages, full screen and actions.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { useDialogueModal } from '../commun/dialogueModal';
import { fenetreEtroite } from '../commun/profil';
import { decouperPages, facteurAjuste, libelleZoom, tailleFeuille, zoomPas, type ModeZoom } from './apercu';
import { COULEURS, LIBELLE_SOMME, imagesSignature, lignesSignature, logoAffiche, type OptionsDocument } from './definition';
import { dateDuJour } from '../commun/format';
import { EDITEUR } from '../formation';
import { partagerFichier } from './impression';
import { EVT_PROGRESSION_PDF, type ResultatPdf } from './pdf';
import { PADDING_CSS, estDensite, formatA4, libelleCourtOrientation, libelleOrientation, type Orientation, type ReglageCellule, type TypeDocument } from './page';
import './visualiseur.css';

export interface ModeOfficielTalmek {
  apprenant: string;
  corpsTexte: string;
  dateReussite: string;
}

export interface ProprietesVisualiseur extends Partial<Omit<OptionsDocument, 'signable'>> {
  titre: string;
  signable?: boolean;
  typeDocument?: TypeDocument;
  modeOfficielTalmek?: ModeOfficielTalmek;
  genererPdfBase64?: () => Promise<ResultatPdf>;
  nomFichierPdf?: string;
  onChangerOrientation?: (o: Orientation) => void;
  onImprimer?: () => unknown | Promise<unknown>;
  onTelechargerPdf?: () => unknown | Promise<unknown>;
  onOuvrirExterne?: () => unknown | Promise<unknown>;
  onPartager?: () => unknown | Promise<unknown>;
  onFermer: () => void;
  statutOperation?: string;
}

const EVT_RETOUR_VISIONNEUSE = 'talmek-back-viewer';

function styleCellule(r: ReglageCellule | undefined, h: string, densite: string | undefined): Record<string, string> {
  const pad = r?.pad && estDensite(r.pad) ? r.pad : estDensite(densite) ? densite : 'normal';
  return { textAlign: (r?.h ?? h) as 'left' | 'center' | 'right', verticalAlign: r?.v ?? 'middle', padding: PADDING_CSS[pad] };
}

export function VisualiseurDocument(p: ProprietesVisualiseur): JSX.Element {
  const orientation: Orientation = p.orientation === 'landscape' ? 'landscape' : 'portrait';
  const signable = p.signable ?? true;
  const feuille = tailleFeuille(orientation);
  const [zoom, setZoom] = useState(1);
  const [mode, setMode] = useState<ModeZoom>('width');
  const [pleinEcran, setPleinEcran] = useState(false);
  const [page, setPage] = useState(0);
  const [menu, setMenu] = useState(false);
  const [statut, setStatut] = useState('');
  const [progression, setProgression] = useState<number | null>(null);
  const scene = useRef<HTMLDivElement>(null);
  const feuilleRef = useRef<HTMLDivElement>(null);
  const [hauteurContenu, setHauteurContenu] = useState(feuille.hauteur);
  const menuRef = useRef(menu);
  menuRef.current = menu;
  const fermer = useRef(p.onFermer);
  fermer.current = p.onFermer;

  const pages = useMemo(
    () => decouperPages({ lignes: p.lignes ?? [], sections: p.sections, pairesFiche: p.pairesFiche, orientation }, !!p.modeOfficielTalmek),
    [p.lignes, p.sections, p.pairesFiche, orientation, p.modeOfficielTalmek],
  );
  const nbPages = pages.length;
  const pageCourante = Math.min(page, nbPages - 1);
  const derniere = pageCourante === nbPages - 1;

  // A change of orientation or title starts again at page 1 in width mode.
  useEffect(() => {
    setPage(0);
    setMode('width');
  }, [orientation, p.titre]);

  // The focus goes into the viewer and back to its opener when it closes; Tab stays inside.
  const boite = useRef<HTMLDivElement>(null);
  const toucheModale = useDialogueModal(boite);

  // Escape and the application's back event close the menu first, then the viewer.
  useEffect(() => {
    const touche = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      e.preventDefault();
      if (menuRef.current) setMenu(false);
      else fermer.current();
    };
    const retour = (e: Event) => {
      e.preventDefault();
      if (menuRef.current) setMenu(false);
      else fermer.current();
    };
    window.addEventListener('keydown', touche, true);
    window.addEventListener(EVT_RETOUR_VISIONNEUSE, retour);
    return () => {
      window.removeEventListener('keydown', touche, true);
      window.removeEventListener(EVT_RETOUR_VISIONNEUSE, retour);
    };
  }, []);

  useEffect(() => {
    const suivre = (e: Event) => {
      const v = (e as CustomEvent<number | null>).detail;
      setProgression(typeof v === 'number' && v < 1 ? v : null);
    };
    window.addEventListener(EVT_PROGRESSION_PDF, suivre);
    return () => window.removeEventListener(EVT_PROGRESSION_PDF, suivre);
  }, []);

  useLayoutEffect(() => {
    const h = feuilleRef.current?.scrollHeight ?? 0;
    setHauteurContenu(Math.max(feuille.hauteur, h));
  });

  // Fit modes follow the stage and window sizes, on the next frame after any change.
  useEffect(() => {
    if (mode === 'manual') return;
    let trame = 0;
    const calculer = () => {
      cancelAnimationFrame(trame);
      trame = requestAnimationFrame(() => {
        const el = scene.current;
        if (!el) return;
        const f = facteurAjuste(mode, { largeur: el.clientWidth, hauteur: el.clientHeight }, { largeur: feuille.largeur, hauteur: hauteurContenu });
        setZoom((z) => (Math.abs(f - z) > 0.004 ? f : z));
      });
    };
    calculer();
    const obs = typeof ResizeObserver !== 'undefined' ? new ResizeObserver(calculer) : null;
    if (obs && scene.current) obs.observe(scene.current);
    window.addEventListener('resize', calculer);
    return () => {
      cancelAnimationFrame(trame);
      obs?.disconnect();
      window.removeEventListener('resize', calculer);
    };
  }, [mode, feuille.largeur, hauteurContenu, pleinEcran, orientation]);

  const court = libelleCourtOrientation(orientation);
  const executer = async (texte: string, action?: () => unknown) => {
    setMenu(false);
    setStatut(texte);
    try {
      await action?.();
    } finally {
      setStatut('');
    }
  };
  const partager = async () => {
    setMenu(false);
    if (p.onPartager) {
      await p.onPartager();
      return;
    }
    if (!p.genererPdfBase64) return;
    try {
      setStatut('Préparation du partage PDF…');
      const r = await p.genererPdfBase64();
      if (r.ok) {
        const nom = p.nomFichierPdf || `document-talmek-${orientation}.pdf`;
        const res = await partagerFichier(nom, 'application/pdf', r.base64, p.titre);
        setStatut(res.message);
      } else {
        setStatut('');
        await executer(`Enregistrement du PDF A4 ${court}…`, p.onTelechargerPdf);
      }
    } catch {
      setStatut('Partage PDF impossible.');
    }
  };

  const ligneStatut = progression !== null ? `Génération du PDF… ${Math.round(progression * 100)} %` : statut || p.statutOperation || '';
  const [debut, fin] = pages[pageCourante];
  const etroit = fenetreEtroite();

  return (
    <div class="visu-fond" onClick={(e) => e.target === e.currentTarget && p.onFermer()}>
      <div
        ref={boite}
        onKeyDown={toucheModale}
        class={'visu-boite' + (pleinEcran || etroit ? ' visu-plein' : '')}
        role="dialog"
        aria-modal="true"
        aria-label={'Visualiseur PDF A4 : ' + p.titre}
        data-testid="visualiseur-a4-interne"
        data-pdf-source="a4-proportionnel"
      >
        <div class="visu-barre" data-testid="barre-doc-superieure">
          <button type="button" class="bouton" data-testid="doc-btn-retour" aria-label="Retour à l'écran précédent" onClick={p.onFermer}>
            Retour
          </button>
          <div class="visu-titre" title={p.titre}>
            {p.titre}
          </div>
          <button type="button" class="bouton" data-testid="fermer-apercu" aria-label="Fermer le visualiseur documentaire" onClick={p.onFermer}>
            Fermer
          </button>
        </div>
        <div class="visu-barre visu-zoom" data-testid="barre-doc-zoom">
          <div role="group" aria-label="Orientation A4" class="visu-groupe">
            {(['portrait', 'landscape'] as const).map((o) => (
              <button
                type="button"
                key={o}
                class={'bouton' + (orientation === o ? ' bouton-principal' : '')}
                aria-pressed={orientation === o}
                data-testid={'orientation-apercu-' + o}
                onClick={() => p.onChangerOrientation?.(o)}
              >
                {libelleCourtOrientation(o)}
              </button>
            ))}
          </div>
          <div class="visu-groupe">
            <button type="button" class="bouton" data-testid="doc-zoom-moins" aria-label="Zoom arrière" onClick={() => (setMode('manual'), setZoom((z) => zoomPas(z, -1)))}>
              −
            </button>
            <span data-testid="doc-zoom-pct" class="visu-pct">
              {libelleZoom(zoom)}
            </span>
            <button type="button" class="bouton" data-testid="doc-zoom-plus" aria-label="Zoom avant" onClick={() => (setMode('manual'), setZoom((z) => zoomPas(z, 1)))}>
              +
            </button>
            <button type="button" class={'bouton' + (mode === 'width' ? ' bouton-principal' : '')} data-testid="doc-zoom-fit" title="Ajuster à la largeur" onClick={() => setMode('width')}>
              Largeur
            </button>
            <button type="button" class={'bouton' + (mode === 'page' ? ' bouton-principal' : '')} data-testid="doc-zoom-page" title="Ajuster à la page entière" onClick={() => setMode('page')}>
              Page
            </button>
            <button type="button" class={'bouton' + (pleinEcran ? ' bouton-principal' : '')} data-testid="doc-plein-ecran" onClick={() => setPleinEcran((v) => !v)}>
              {pleinEcran ? 'Réduire' : 'Plein écran'}
            </button>
          </div>
          <div class="visu-groupe">
            <button type="button" class="bouton" data-testid="doc-page-prec" disabled={pageCourante === 0} onClick={() => setPage(Math.max(0, pageCourante - 1))}>
              Préc.
            </button>
            <span data-testid="doc-page-ind">{`Page ${pageCourante + 1} sur ${nbPages}`}</span>
            <button type="button" class="bouton" data-testid="doc-page-suiv" disabled={derniere} onClick={() => setPage(Math.min(nbPages - 1, pageCourante + 1))}>
              Suiv.
            </button>
          </div>
        </div>
        {/* Focusable so that a keyboard can scroll a sheet larger than the stage. */}
        <div class="visu-scene" ref={scene} tabIndex={0} role="region" aria-label="Feuille A4">
          <div class="visu-cadre" style={{ width: Math.ceil(feuille.largeur * zoom) + 'px', height: Math.ceil(hauteurContenu * zoom) + 'px' }}>
            <div
              ref={feuilleRef}
              class="visu-feuille"
              data-testid="apercu-feuille-a4"
              data-orientation={orientation}
              data-zoom={String(zoom)}
              style={{ width: feuille.largeur + 'px', minHeight: feuille.hauteur + 'px', transform: `scale(${zoom})` }}
            >
              <Feuille p={p} orientation={orientation} signable={signable} debut={debut} fin={fin} numero={pageCourante + 1} total={nbPages} derniere={derniere} />
            </div>
          </div>
        </div>
        <div class="visu-barre visu-bas" data-testid="barre-doc-inferieure">
          {ligneStatut ? (
            <div class="visu-statut" role="status" aria-live="polite">
              {ligneStatut}
            </div>
          ) : null}
          <div class="visu-actions">
            <button type="button" class="bouton" data-testid="apercu-imprimer" onClick={() => executer(`Préparation de l'impression A4 ${court}…`, p.onImprimer)}>
              Imprimer
            </button>
            <button type="button" class="bouton bouton-principal" data-testid="apercu-telecharger-pdf" onClick={() => executer(`Enregistrement du PDF A4 ${court}…`, p.onTelechargerPdf)}>
              Enregistrer PDF
            </button>
            {p.onPartager || p.genererPdfBase64 ? (
              <button type="button" class="bouton" data-testid="apercu-partager" onClick={partager}>
                Partager
              </button>
            ) : null}
            {p.onOuvrirExterne ? (
              <span class="visu-menu-ancre">
                <button type="button" class="bouton" data-testid="doc-menu-plus-actions" aria-label="Autres options PDF" aria-expanded={menu} onClick={() => setMenu((m) => !m)}>
                  ⋯
                </button>
                {menu ? (
                  <div class="visu-menu" role="menu">
                    <button
                      type="button"
                      role="menuitem"
                      class="bouton"
                      data-testid="apercu-ouvrir-externe"
                      onClick={() => {
                        setMenu(false);
                        void p.onOuvrirExterne?.();
                      }}
                    >
                      Ouvrir dans lecteur externe
                    </button>
                  </div>
                ) : null}
              </span>
            ) : null}
          </div>
        </div>
      </div>
    </div>
  );
}

interface ProprietesFeuille {
  p: ProprietesVisualiseur;
  orientation: Orientation;
  signable: boolean;
  debut: number;
  fin: number;
  numero: number;
  total: number;
  derniere: boolean;
}

function Feuille({ p, orientation, signable, debut, fin, numero, total, derniere }: ProprietesFeuille): JSX.Element {
  const s = p.structure;
  const paysage = orientation === 'landscape';
  const logo = s ? logoAffiche(s) : undefined;
  const entetes = p.entetes ?? [];
  const lignes = p.lignes ?? [];
  const colH = (i: number) => p.alignements?.[i] ?? 'left';
  const sousTitre =
    p.sousTitre ||
    `Format ${libelleOrientation(orientation)} (${paysage ? '297 × 210 mm' : '210 × 297 mm'})` + (entetes.length > 0 ? ` · ${entetes.length} colonnes` : '');
  const date = p.dateDocument || dateDuJour();
  const meta = [s?.mentionsDroite ?? '', p.reference ? 'Réf. : ' + p.reference : '', 'Date : ' + date, 'Format : ' + formatA4(orientation)].filter((l) => l !== '');
  const sig = s ? lignesSignature(s) : null;
  const imgs = s ? imagesSignature(s) : {};
  const officiel = p.modeOfficielTalmek;
  return (
    <div class="visu-contenu">
      <div class="visu-bande">
        <div style={{ width: '74%', background: COULEURS.bleu }} />
        <div style={{ flex: 1, background: COULEURS.or }} />
      </div>
      {officiel ? (
        <div class="visu-entete" data-testid="entete-titre-officiel">
          <div>
            <div class="visu-org visu-editeur">{EDITEUR.nom}</div>
            <div class="visu-slogan">{EDITEUR.slogan}</div>
            <div class="visu-support">{'WhatsApp officiel : ' + EDITEUR.numeroSupport}</div>
          </div>
          <div class="visu-logo visu-logo-editeur">
            <img src={EDITEUR.logo} alt={'Logo officiel ' + EDITEUR.nom} />
          </div>
          <div class="visu-meta">
            <div>
              <strong>Réf. :</strong> {p.reference}
            </div>
            <div>{'Réussite : ' + officiel.dateReussite}</div>
            <div>{'Délivré le : ' + date}</div>
          </div>
        </div>
      ) : (
        <div class="visu-entete">
          <div>
            <div class="visu-org">{s?.nomOrganisme}</div>
            {(s?.niveaux ?? [])
              .filter((n) => n.trim() !== '')
              .map((n) => (
                <div class="visu-niveau">{n}</div>
              ))}
          </div>
          <div class="visu-logo">{logo ? <img src={logo} alt="Logo entreprise" /> : null}</div>
          <div class="visu-meta">{meta.join('\n')}</div>
        </div>
      )}
      <h2 class="visu-h1" style={{ fontSize: paysage ? '16px' : '15.5px' }}>
        {p.titre.toUpperCase()}
      </h2>
      <div class="visu-sous-titre">{sousTitre}</div>
      {officiel ? (
        <div class="visu-certificat" data-testid="corps-titre-officiel">
          <div class="visu-decerne">Décerné à</div>
          <div class="visu-apprenant">{officiel.apprenant}</div>
          <p class="visu-corps-titre">{officiel.corpsTexte}</p>
        </div>
      ) : null}
      {p.pairesFiche && p.pairesFiche.length > 0 ? (
        <div class={'visu-boites' + (paysage ? ' paysage' : '')} data-testid="doc-a4-fiche-structuree">
          {p.pairesFiche.map((b) => (
            <div class={'visu-boite-champ' + (b.estMontant ? ' montant' : '') + (b.pleineLargeur ? ' pleine' : '')}>
              <div class="visu-lbl">{b.libelle}</div>
              <div class="visu-val">{b.valeur}</div>
            </div>
          ))}
        </div>
      ) : null}
      {entetes.length > 0 ? (
        <table class="visu-table" style={{ fontSize: paysage ? '11.5px' : '12px' }}>
          <thead>
            <tr>
              {entetes.map((t, i) => (
                <th style={styleCellule(p.alignementsEntetes?.[i], colH(i), p.densiteTableau)}>{t}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {lignes.slice(debut, fin).map((l, k) => (
              <tr>
                {entetes.map((_, i) => (
                  <td style={styleCellule(p.alignementsCellules?.[debut + k]?.[i], colH(i), p.densiteTableau)}>{l[i] ?? ''}</td>
                ))}
              </tr>
            ))}
          </tbody>
          {derniere && p.ligneTotaux && p.ligneTotaux.length > 0 ? (
            <tfoot>
              <tr>
                {entetes.map((_, i) => (
                  <td style={{ textAlign: (p.alignements?.[i] ?? (i === 0 ? 'left' : 'right')) as 'left' | 'center' | 'right' }}>{p.ligneTotaux?.[i] ?? ''}</td>
                ))}
              </tr>
            </tfoot>
          ) : null}
        </table>
      ) : null}
      {derniere && p.mentionSommeEnLettres ? (
        <div class="visu-somme" data-testid="doc-a4-somme-lettres">
          <strong>{LIBELLE_SOMME.trim()}</strong> {p.mentionSommeEnLettres}.
        </div>
      ) : null}
      {(p.sections ?? []).map((sec) => (
        <div class={'visu-section' + (sec.encadre ? ' ' + sec.encadre : '')}>
          <h3>{sec.titre}</h3>
          {sec.paragraphes.map((t) => (
            <p>{t}</p>
          ))}
          {sec.points && sec.points.length > 0 ? (
            <ul>
              {sec.points.map((t) => (
                <li>{t}</li>
              ))}
            </ul>
          ) : null}
          {sec.tableau && sec.tableau.entetes.length > 0 ? (
            <table class="visu-table visu-table-section">
              <thead>
                <tr>
                  {sec.tableau.entetes.map((t) => (
                    <th>{t}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {sec.tableau.lignes.map((l) => (
                  <tr>
                    {sec.tableau!.entetes.map((_, i) => (
                      <td>{l[i] ?? ''}</td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          ) : null}
        </div>
      ))}
      {derniere && p.codeQr ? (
        <figure class="visu-qr">
          <img src={p.codeQr.image} alt="QR Code" width={150} height={150} />
          <figcaption>{p.codeQr.legende}</figcaption>
        </figure>
      ) : null}
      {officiel ? (
        <div class="visu-signature visu-signature-titre">
          <div class="visu-fait">{`Fait à ${EDITEUR.ville}, le ${date}`}</div>
          <div class="visu-pour">{'POUR ' + EDITEUR.nom}</div>
          <div class="visu-manager-titre">{EDITEUR.titreManager}</div>
          <div class="visu-images">
            <img class="sig-manager" src={EDITEUR.signatureManager} alt={'Signature Manager ' + EDITEUR.nom} />
            <img class="cachet-editeur" src={EDITEUR.cachet} alt={'Cachet officiel ' + EDITEUR.nom} />
          </div>
          <div class="visu-trait-or" />
          <div class="visu-manager-nom">{EDITEUR.nomManager}</div>
        </div>
      ) : null}
      {derniere && signable && sig && !officiel ? (
        <div class="visu-signature">
          <div class="visu-fait">{`Fait à ${sig.ville}, le ${date}`}</div>
          <div class="visu-fonction">{sig.fonction}</div>
          {imgs.signature || imgs.cachet ? (
            <div>
              <div class="visu-images">
                {imgs.signature ? <img class="sig" src={imgs.signature} alt="Signature" /> : null}
                {imgs.cachet ? <img class="cachet" src={imgs.cachet} alt="Cachet" /> : null}
              </div>
              <div class="visu-importee">Signature importée</div>
            </div>
          ) : (
            <div class="visu-attente">Signature et cachet</div>
          )}
          {(s?.signataireNom ?? '').trim() !== '' ? <div class="visu-signataire">{sig.signataire}</div> : null}
        </div>
      ) : null}
      <div class="visu-pied">
        <span>{officiel ? `${EDITEUR.nom} — ${EDITEUR.slogan}` : s?.nomOrganisme}</span>
        <strong>{`${formatA4(orientation)} · Page ${numero} sur ${total}`}</strong>
      </div>
    </div>
  );
}
