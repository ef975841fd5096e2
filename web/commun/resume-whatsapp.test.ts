import { describe, expect, it } from 'vitest';
import { moduleParId } from '../modules';
import { libelleResume, resumeWhatsApp } from './resume-whatsapp';

const m1 = moduleParId('module1')!;

describe('WhatsApp record summary', () => {
  it('heads with the organisation and lists amounts and filled fields', () => {
    const texte = resumeWhatsApp(
      m1,
      { immatriculation: 'BZ-1', marque_modele: '', kilometrage: 18400, statut: 'Actif', id: 'x' },
      'Transports Awa',
      'FCFA',
    );
    expect(texte.split('\n')).toEqual([
      '*Transports Awa — Véhicule & conducteur*',
      '- Immatriculation : BZ-1',
      "- Valeur d'acquisition : 0 FCFA",
      '- Kilométrage : 18 400 km',
      "- Statut d'exploitation : Actif",
    ]);
  });

  it.each([
    ['Valeur d\'acquisition (FCFA)', 'montant', "Valeur d'acquisition"],
    ['Prise en charge des   réparations /', 'texte', 'Prise en charge des réparations'],
    ['Montant dû par', 'texte', 'Montant dû'],
    ['(FCFA)', 'texte', '(FCFA)'],
  ] as const)('labels %s as %s', (libelle, type, attendu) => {
    expect(libelleResume({ cle: 'x', libelle, type })).toBe(attendu);
  });
});
