// Test page: the record form of one module (?module=module2) with the state a module screen keeps,
// an in-memory write path for quick creation, and the last saved record shown as JSON.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { moduleParId } from '../../../web/modules';
import { valeursInitiales } from '../../../web/modules/fiche';
import type { Fiche, Valeur } from '../../../web/modules/modele';
import { suivrePreferencesAffichage } from '../../../web/settings/preferences';
import { FormulaireFiche } from '../../../web/ui/formulaire/FormulaireFiche';
import type { ErreursChamps } from '../../../web/ui/formulaire/validation';

const parametres = new URLSearchParams(location.search);
const module = moduleParId(parametres.get('module') ?? 'module2')!;
const devise = parametres.get('devise') ?? 'FCFA';
const tables: Record<string, Fiche[]> = {
  flotte_conducteurs: [{ id: 'v1', immatriculation: 'BZ-7730-CG' }, { id: 'v2', immatriculation: 'PN-1904-CG' }],
};

suivrePreferencesAffichage(null);

function Page() {
  const [valeurs, setValeurs] = useState<Fiche>(() => valeursInitiales(module));
  const [erreurs, setErreurs] = useState<ErreursChamps>({});
  const [enregistre, setEnregistre] = useState<Fiche | null>(null);
  const [message, setMessage] = useState('');
  const [references, setReferences] = useState(tables);
  return (
    <>
      <FormulaireFiche
        config={module}
        valeurs={valeurs}
        erreurs={erreurs}
        devise={devise}
        enEdition={false}
        onChange={(cle: string, v: Valeur) => setValeurs((old) => ({ ...old, [cle]: v }))}
        onSoumettre={(v) => setEnregistre(v)}
        onErreurs={setErreurs}
        onAnnuler={() => setValeurs(valeursInitiales(module))}
        references={references}
        creationRapide={{
          peutEcrire: true,
          ecrire: async (table, record) => {
            const stocke = { ...record, id: 'n' + Date.now() };
            tables[table] = [...(tables[table] ?? []), stocke];
            return { ok: true, record: stocke };
          },
          onCree: (c) => {
            setReferences({ ...tables });
            setMessage(c.message);
          },
        }}
      />
      <p data-testid="message">{message}</p>
      <pre data-testid="resultat">{enregistre ? JSON.stringify(enregistre) : ''}</pre>
    </>
  );
}

render(<Page />, document.getElementById('racine')!);
