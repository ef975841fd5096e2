// Sections under a record sheet: a contract's running balance and lease-to-own progress with its
// payments; a vehicle's contracts, payments, interventions and accident files with their totals.
// Each listed record opens its own sheet.
import { useMemo } from 'preact/hooks';
import { formaterMontant } from '../../commun/format';
import type { Fiche } from '../../modules/modele';
import { nombre, texte } from '../../modules/regles';
import {
  chargeProprietaire,
  cleTexte,
  compteVersement,
  coutIntervention,
  donneesDepuisTables,
  jourDeTexte,
  LIBELLES_FREQUENCE,
  optionsSolde,
  progressionAcquisition,
  soldeContrat,
  texteDeJour,
  versementsParContrat,
} from '../../pilotage';
import type { PropsSectionsFiche } from '../module';
import { useCoquille } from '../shell/contexte';
import { useAujourdhui, useOuvrirFiche, useTables } from './donnees';
import { choisirConducteurReleve } from './EcranReleve';
import './pilotage.css';

/** Newest first by a "JJ/MM/AAAA" field (undated last). */
function plusRecents(fiches: Fiche[], cle: string): Fiche[] {
  return [...fiches].sort((a, b) => (jourDeTexte(b[cle]) ?? -Infinity) - (jourDeTexte(a[cle]) ?? -Infinity));
}

export function SectionsFiche(p: PropsSectionsFiche) {
  if (p.config.id === 'module2') return <SectionContrat {...p} />;
  if (p.config.id === 'module1') return <SectionVehicule {...p} />;
  return null;
}

function Montant({ libelle, valeur, devise, testid, classe }: { libelle: string; valeur: number; devise: string; testid?: string; classe?: string }) {
  return (
    <div data-testid={testid}>
      <span>{libelle}</span>
      <strong class={classe}>{formaterMontant(valeur, devise)}</strong>
    </div>
  );
}

function LienFiche({ moduleId, fiche, titre, detail, montant }: { moduleId: string; fiche: Fiche; titre: string; detail: string; montant: string }) {
  const ouvrir = useOuvrirFiche();
  return (
    <li>
      <button type="button" class="lien-fiche" data-testid={'lien-' + moduleId} onClick={() => ouvrir(moduleId, texte(fiche.id))}>
        <span>
          <strong>{titre}</strong> <span class="texte-discret">{detail}</span>
        </span>
        <span class="montant">{montant}</span>
      </button>
    </li>
  );
}

function SectionContrat({ fiche, devise, tablesExternes }: PropsSectionsFiche) {
  const c = useCoquille();
  const { tables } = useTables(tablesExternes);
  const jour = useAujourdhui();
  const calcul = useMemo(() => {
    if (!tables) return null;
    const d = donneesDepuisTables(tables);
    const versements = versementsParContrat(d.versements).get(cleTexte(fiche.numero_contrat)) ?? [];
    const s = soldeContrat(fiche, versements, jour, optionsSolde());
    return { s, progression: progressionAcquisition(s, jour), versements: plusRecents(versements, 'date_versement') };
  }, [tables, fiche, jour]);
  if (!calcul) return <p class="texte-discret section-fiche">Calcul du solde…</p>;
  const { s, progression, versements } = calcul;
  const conducteur = texte(fiche.conducteur_nom).trim();
  return (
    <>
      <section class="section-fiche" aria-labelledby="titre-solde-contrat" data-testid="solde-contrat">
        <h3 id="titre-solde-contrat">{`Solde au ${texteDeJour(jour)} (Compte ${s.compte}, ${LIBELLES_FREQUENCE[s.echeancier.frequence].toLowerCase()})`}</h3>
        <div class="grille-montants">
          <Montant libelle="Dû depuis le début" valeur={s.du} devise={devise} testid="solde-du" />
          <Montant libelle="Versé Compte A" valeur={s.verseA} devise={devise} testid="solde-verse-a" />
          <Montant libelle="Versé Compte B" valeur={s.verseB} devise={devise} testid="solde-verse-b" />
          <Montant
            libelle={s.solde > 0 ? 'Arriérés' : s.solde < 0 ? 'Avance' : 'Solde'}
            valeur={Math.abs(s.solde)}
            devise={devise}
            testid="solde-net"
            classe={s.solde > 0 ? 'positif' : s.solde < 0 ? 'negatif' : undefined}
          />
        </div>
        {conducteur && c.ecranDisponible('releve_conducteur') && (
          <div class="actions">
            <button
              type="button"
              class="bouton"
              onClick={() => {
                choisirConducteurReleve(conducteur);
                c.ouvrirEcran('releve_conducteur');
              }}
            >
              Relevé de {conducteur}
            </button>
          </div>
        )}
      </section>
      {progression && (
        <section class="section-fiche" aria-labelledby="titre-acquisition" data-testid="progression-acquisition">
          <h3 id="titre-acquisition">Acquisition progressive</h3>
          <div
            class="barre-progression"
            role="progressbar"
            aria-label="Part du prix d'acquisition versée"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={progression.pourcentage}
            aria-valuetext={`${String(progression.pourcentage).replace('.', ',')} %`}
          >
            <div style={{ width: `${progression.pourcentage}%` }} />
          </div>
          <p data-testid="texte-acquisition">
            {`${formaterMontant(progression.verse, devise)} versés sur ${formaterMontant(progression.prix, devise)} (${String(progression.pourcentage).replace('.', ',')} %)` +
              (progression.apport > 0 ? `, apport de ${formaterMontant(progression.apport, devise)} compris` : '') +
              ` · reste ${formaterMontant(progression.reste, devise)} · ${progression.echeancesPayees} échéance(s) payée(s)` +
              (progression.echeancesPrevues > 0 ? ` sur ${progression.echeancesPrevues}` : '') +
              (progression.solde
                ? ' · prix intégralement versé'
                : progression.finPrevue !== null
                  ? ` · fin prévue au rythme actuel : ${texteDeJour(progression.finPrevue)}`
                  : ' · aucun versement Compte B encore')}
          </p>
        </section>
      )}
      <section class="section-fiche" aria-labelledby="titre-versements-contrat">
        <h3 id="titre-versements-contrat">Versements du contrat ({versements.length})</h3>
        {versements.length === 0 ? (
          <p class="texte-discret">Aucun versement enregistré pour ce contrat.</p>
        ) : (
          <ul class="liens-fiche">
            {versements.map((v) => (
              <LienFiche
                key={texte(v.id)}
                moduleId="module3"
                fiche={v}
                titre={texte(v.date_versement) || '—'}
                detail={`${texte(v.reference_versement)} · Compte ${compteVersement(v)} · ${texte(v.statut)}`}
                montant={formaterMontant(nombre(v.montant_verse), devise)}
              />
            ))}
          </ul>
        )}
      </section>
    </>
  );
}

function SectionVehicule({ fiche, devise, tablesExternes }: PropsSectionsFiche) {
  const { tables } = useTables(tablesExternes);
  const liens = useMemo(() => {
    if (!tables) return null;
    const d = donneesDepuisTables(tables);
    const k = cleTexte(fiche.immatriculation);
    const du = (l: Fiche[]) => l.filter((f) => k !== '' && cleTexte(f.immatriculation) === k);
    return {
      contrats: plusRecents(du(d.contrats), 'date_debut'),
      versements: plusRecents(du(d.versements), 'date_versement'),
      interventions: plusRecents(du(d.interventions), 'date_signalement'),
      accidents: plusRecents(du(d.accidents), 'date_evenement'),
    };
  }, [tables, fiche]);
  if (!liens) return <p class="texte-discret section-fiche">Chargement des dossiers liés…</p>;
  const totalA = liens.versements.filter((v) => compteVersement(v) === 'A').reduce((s, v) => s + nombre(v.montant_verse), 0);
  const totalB = liens.versements.filter((v) => compteVersement(v) === 'B').reduce((s, v) => s + nombre(v.montant_verse), 0);
  const cout = liens.interventions.reduce((s, f) => s + coutIntervention(f), 0);
  const charge = liens.interventions.reduce((s, f) => s + chargeProprietaire(f), 0);
  const accidents = liens.accidents.reduce((s, f) => s + nombre(f.montant_contribution_prevu), 0);
  return (
    <>
      <section class="section-fiche" aria-labelledby="titre-totaux-vehicule" data-testid="totaux-vehicule">
        <h3 id="titre-totaux-vehicule">Totaux du véhicule</h3>
        <div class="grille-montants">
          <Montant libelle="Versé Compte A" valeur={totalA} devise={devise} testid="vehicule-verse-a" />
          <Montant libelle="Versé Compte B" valeur={totalB} devise={devise} testid="vehicule-verse-b" />
          <Montant libelle="Coût des interventions" valeur={cout} devise={devise} />
          <Montant libelle="Dont charge propriétaire" valeur={charge} devise={devise} />
          <Montant libelle="Accidents et charges" valeur={accidents} devise={devise} />
        </div>
      </section>
      <ListeLiee titre="Contrats" vide="Aucun contrat pour ce véhicule." testid="vehicule-contrats">
        {liens.contrats.map((f) => (
          <LienFiche
            key={texte(f.id)}
            moduleId="module2"
            fiche={f}
            titre={texte(f.numero_contrat) || '—'}
            detail={`${texte(f.conducteur_nom)} · ${texte(f.date_debut)} – ${texte(f.date_fin) || '…'} · ${texte(f.statut)}`}
            montant={formaterMontant(nombre(f.montant_versement_ref), devise)}
          />
        ))}
      </ListeLiee>
      <ListeLiee titre="Versements" vide="Aucun versement pour ce véhicule." testid="vehicule-versements">
        {liens.versements.map((f) => (
          <LienFiche
            key={texte(f.id)}
            moduleId="module3"
            fiche={f}
            titre={texte(f.date_versement) || '—'}
            detail={`${texte(f.reference_versement)} · Compte ${compteVersement(f)} · ${texte(f.statut)}`}
            montant={formaterMontant(nombre(f.montant_verse), devise)}
          />
        ))}
      </ListeLiee>
      <ListeLiee titre="Interventions" vide="Aucune intervention pour ce véhicule." testid="vehicule-interventions">
        {liens.interventions.map((f) => (
          <LienFiche
            key={texte(f.id)}
            moduleId="module4"
            fiche={f}
            titre={texte(f.date_signalement) || '—'}
            detail={`${texte(f.type_intervention)} · ${texte(f.responsable_financier)} · ${texte(f.statut)}`}
            montant={formaterMontant(coutIntervention(f), devise)}
          />
        ))}
      </ListeLiee>
      <ListeLiee titre="Accidents et charges" vide="Aucun dossier accident ou charge pour ce véhicule." testid="vehicule-accidents">
        {liens.accidents.map((f) => (
          <LienFiche
            key={texte(f.id)}
            moduleId="module5"
            fiche={f}
            titre={texte(f.date_evenement) || '—'}
            detail={`${texte(f.reference_dossier)} · ${texte(f.statut)}`}
            montant={formaterMontant(nombre(f.montant_contribution_prevu), devise)}
          />
        ))}
      </ListeLiee>
    </>
  );
}

function ListeLiee({ titre, vide, testid, children }: { titre: string; vide: string; testid: string; children: preact.ComponentChildren[] }) {
  const id = 'titre-' + testid;
  return (
    <section class="section-fiche" aria-labelledby={id} data-testid={testid}>
      <h3 id={id}>
        {titre} ({children.length})
      </h3>
      {children.length === 0 ? <p class="texte-discret">{vide}</p> : <ul class="liens-fiche">{children}</ul>}
    </section>
  );
}
