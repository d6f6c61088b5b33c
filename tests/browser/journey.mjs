// The whole site in Debian's Chromium, as a user walks it, on the SQLite demo
// catalogue or (with POSTGRES_SETUP) on the demo catalogue in the test
// PostgreSQL cluster, through isapihost serving the real site and extension:
//   log in; every search form of the start page with no, one and many hits;
//   every link of the detail pages and result lists lands on its record;
//   a person and a planet edited and added through the forms and found so;
//   the six title-only and add pages; logged out every database page is head
//   and foot only, and a wrong password leads back to the login page; two
//   browser contexts share the one process-wide login.
// Expected texts are the demo catalogue's (db/demo/katalog.sql). Screenshots
// go to ARTEFACT_DIR only. Exits 77 (skipped) when a part it needs is missing.
//
// With --nginx=CONF the browser reaches the site through nginx over HTTPS, set
// up from CONF (the shipped packaging/nginx-qorn.conf): nginx serves the
// static files and passes the extension's requests to the host.
//
// Usage: node journey.mjs ISAPIHOST QORNISAPI_SO QORNADMIN SITE_DIR ARTEFACT_DIR [POSTGRES_SETUP] [--nginx=CONF]
//   with POSTGRES_SETUP, QORN_PG_ENV names the env file of the running cluster.
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';

import { makeDemoCatalogue, requireParts, startSite, stopSite } from './harness.mjs';
import { makePostgresDemoCatalogue, requirePostgresCluster } from './postgres_catalogue.mjs';
import { PROXY_ADDRESS, fetchOnce, requireNginx, startNginx, stopNginx } from './nginx.mjs';
import { SiteTab, linkTo } from './site_tab.mjs';

const nginxOption = process.argv.slice(2).find((arg) => arg.startsWith('--nginx='));
const nginxConf = nginxOption ? nginxOption.slice('--nginx='.length) : null;
const [isapihost, extension, qornadmin, siteDir, artefactDir, postgresSetup] =
  process.argv.slice(2).filter((arg) => arg !== nginxOption);
const backend = (postgresSetup ? 'postgres' : 'sqlite') + (nginxConf ? '-nginx' : '');
const { chromium, chromiumPath } = await requireParts(
  [['isapihost', isapihost], ['the extension', extension], ['qornadmin', qornadmin]]);
if (postgresSetup) requirePostgresCluster();
if (nginxConf) requireNginx();
// A German server: decimal numbers are shown with a comma (the host inherits this).
process.env.LC_ALL = 'de_DE.UTF-8';

const catalogue = postgresSetup
  ? makePostgresDemoCatalogue(process.env.QORN_PG_ENV, postgresSetup)
  : makeDemoCatalogue(qornadmin);

// Record links by command, with the demo catalogue's numbers.
const person = (n) => linkTo('PersonSuchenAuswaehlen', n);
const rasse = (n) => linkTo('RasseSuchenAuswaehlen', n);
const planet = (n) => linkTo('PlanetSuchenAuswaehlen', n);
const schiff = (n) => linkTo('SchiffSuchenAuswaehlen', n);
const personForm = (n) => linkTo('PersonAendernAuswaehlen', n);
const planetForm = (n) => linkTo('PlanetAendernAuswaehlen', n);

const NOTHING = 'Xyzzy';  // in no name of the demo catalogue
const NO_ENTRIES = 'Keine Einträge gefunden';
const SAVED = 'Eintrag gespeichert';

const checks = [];
const check = (name, run) => checks.push([name, run]);
let tab;        // the main tab
let shotCount = 0;
const screenshot = async (what) => {
  mkdirSync(artefactDir, { recursive: true });
  shotCount += 1;
  await tab.page.screenshot({ path: join(artefactDir, `journey-${backend}-${shotCount}-${what}.png`) });
};

// The record a link leads to must be the one its text names; the forms
// reached by number carry that number in their hidden NummerFeld.
async function expectLanded({ text, href }) {
  const [, command, number] = /Kommando=(\w+)&Nummer=(\d+)$/.exec(href);
  const seen = await tab.shown();
  assert.ok(seen.url.endsWith(`/qornarchiv/${href}`), `the frame loaded ${href}, not ${seen.url}`);
  const detailOf = (title) => {
    assert.equal(seen.title, title, `${href} shows "${title}":\n${seen.text}`);
    return Object.fromEntries(seen.rows.map(([label, value]) => [label, value]));
  };
  const withGiven = (name, given) => (given ? `${name}, ${given}` : name);
  if (command === 'PersonSuchenAuswaehlen') {
    const d = detailOf('Person suchen');
    assert.equal(withGiven(d.Name, d.Vorname), text, `${href} shows the person of its link`);
  } else if (command === 'RasseSuchenAuswaehlen') {
    assert.equal(detailOf('Rasse suchen').Bezeichnung, text, `${href} shows the race of its link`);
  } else if (command === 'PlanetSuchenAuswaehlen') {
    assert.equal(detailOf('Planet suchen').Bezeichnung, text, `${href} shows the planet of its link`);
  } else if (command === 'SchiffSuchenAuswaehlen') {
    const d = detailOf('Raumschiff suchen');
    assert.equal(d.Registriernummer ? `${d.Bezeichnung} ${d.Registriernummer}` : d.Bezeichnung, text,
      `${href} shows the ship of its link`);
  } else {
    const form = await tab.formValues();
    const nameField = command === 'PersonAendernAuswaehlen' ? 'NameFeld' : 'BezeichnungFeld';
    const shownName = command === 'PersonAendernAuswaehlen'
      ? withGiven(form.values.NameFeld, form.values.VornameFeld) : form.values[nameField];
    assert.equal(form.values.NummerFeld, number, `${href} opens the form of record ${number}`);
    assert.equal(shownName, text, `${href} opens the form of its link's record`);
  }
}

// Opens the page that holds the links afresh before each click, so every
// link is followed from the page it stands on.
async function followEach(openOrigin, links) {
  for (const link of links) {
    await openOrigin();
    await tab.clickLink(link.href);
    await expectLanded(link);
  }
}

const asLinks = (rows) => rows.map(([text, href]) => ({ text, href }));
const byHref = (links) => [...links].sort((a, b) => a.href.localeCompare(b.href));

async function expectNoEntries(title) {
  const seen = await tab.shown();
  assert.equal(seen.title, title);
  assert.equal(seen.text, `${title}\n${NO_ENTRIES}`, `"${title}" with no hit says so`);
}

async function expectHeadAndFootOnly(title, what) {
  const seen = await tab.shown();
  assert.equal(seen.title, title, `${what}: the title`);
  assert.ok(seen.headAndFootOnly, `${what}: head and foot only, found:\n${seen.text}`);
}

// --- Logging in -----------------------------------------------------------

check('the login page leads to the start page', async () => {
  assert.equal(await tab.logIn(catalogue, catalogue.password), '/qornarchiv/qorn.html');
});

// --- Persons: search, detail links, result-list links ----------------------

const HALDMARK_LIST = [
  ['Haldmark, Benno', person(5), 'Velmoraner'],
  ['Haldmark, Ilsabe', person(2), 'Velmoraner'],
  ['Haldmark, Joren', person(1), 'Velmoraner'],
  ['Haldmark, Lyssa', person(9), 'Velmoraner / Thessari'],
  ['Haldmark, Mirela', person(4), 'Velmoraner'],
  ['Haldmark, Tarek', person(3), 'Velmoraner'],
];

check('the person search shows no, one and many hits', async () => {
  await tab.search('PersonSuchen', NOTHING);
  await expectNoEntries('Person suchen');

  await tab.search('PersonSuchen', 'Ssarkath');
  assert.deepEqual(await tab.detail('Person suchen'), {
    Name: 'Ssarkath', Vorname: '', Rasse: 'Drakhul', Geschlecht: 'männlich', Geburtsdatum: '',
    Todesdatum: '', Rang: 'Kriegsherr', 'Tätigkeit': 'Flottenführer', Vater: '', Mutter: '',
    Geschwister: '', Familienstand: 'verheiratet', Ehepartner: 'Vresh', Bemerkung: '',
  });
  assert.deepEqual((await tab.shown()).links,
    [{ text: 'Drakhul', href: rasse(4) }, { text: 'Vresh', href: person(16) }]);

  await tab.search('PersonSuchen', 'Haldmark');
  assert.deepEqual(await tab.resultList('Person suchen'), HALDMARK_LIST);
  await screenshot('personen-liste');
});

check('every link of the person result list opens its person', async () => {
  await followEach(() => tab.search('PersonSuchen', 'Haldmark'), asLinks(HALDMARK_LIST));
});

// Persons whose detail pages hold every kind of link: two races and both
// parents (Lyssa), siblings and a spouse (Tarek), a sibling without given
// name (Jörn). Siblings come in the database's order, so they are compared
// as a set.
const PERSON_LINKS = [
  { number: 9, name: 'Haldmark, Lyssa', rows: { Rasse: 'Velmoraner\nThessari',
    Vater: 'Haldmark, Tarek', Mutter: "Sel'Vhari, Kaelis", Geschwister: '', Ehepartner: '' },
  links: [{ text: 'Velmoraner', href: rasse(1) }, { text: 'Thessari', href: rasse(2) },
    { text: 'Haldmark, Tarek', href: person(3) }, { text: "Sel'Vhari, Kaelis", href: person(8) }] },
  { number: 3, name: 'Haldmark, Tarek', rows: { Rasse: 'Velmoraner', Vater: 'Haldmark, Joren',
    Mutter: 'Haldmark, Ilsabe', Geschwister: 'Haldmark, Benno\nHaldmark, Mirela',
    Ehepartner: "Sel'Vhari, Kaelis" },
  links: [{ text: 'Velmoraner', href: rasse(1) }, { text: 'Haldmark, Joren', href: person(1) },
    { text: 'Haldmark, Ilsabe', href: person(2) }, { text: 'Haldmark, Mirela', href: person(4) },
    { text: 'Haldmark, Benno', href: person(5) }, { text: "Sel'Vhari, Kaelis", href: person(8) }] },
  { number: 12, name: 'Brückner, Jörn', rows: { Rasse: 'Märenfelder', Vater: 'Brückner, Gösta',
    Mutter: 'Brückner, Hedwig', Geschwister: 'Brückner\nBrückner, Änne', Ehepartner: '' },
  links: [{ text: 'Märenfelder', href: rasse(6) }, { text: 'Brückner, Gösta', href: person(10) },
    { text: 'Brückner, Hedwig', href: person(11) }, { text: 'Brückner, Änne', href: person(13) },
    { text: 'Brückner', href: person(14) }] },
];

for (const p of PERSON_LINKS) {
  check(`every link of the detail of ${p.name} lands on its race or person`, async () => {
    await tab.openLink(person(p.number));
    const d = await tab.detail('Person suchen');
    const sortedLines = (cell) => cell.split('\n').sort().join('\n');
    const shownRows = Object.fromEntries(Object.keys(p.rows).map((label) =>
      [label, label === 'Geschwister' ? sortedLines(d[label]) : d[label]]));
    assert.deepEqual(shownRows, p.rows, `the linked rows of ${p.name}`);
    if (p.number === 9) await screenshot('person');
    const links = (await tab.shown()).links;
    assert.deepEqual(byHref(links), byHref(p.links), `the links of ${p.name}`);
    await followEach(() => tab.openLink(person(p.number)), p.links);
  });
}

// --- Races: search, home-world links --------------------------------------

const RACE_LIST = [
  ['Märenfelder', rasse(6), 'humanoid'],
  ['Velmoraner', rasse(1), 'humanoid'],
  ['Wanderer', rasse(8), 'unbekannt'],
  ['Ökarer', rasse(3), 'humanoid'],
];

check('the race search shows no, one and many hits and the home world links', async () => {
  await tab.search('RasseSuchen', NOTHING);
  await expectNoEntries('Rasse suchen');

  await tab.search('RasseSuchen', 'Sorrin');
  assert.deepEqual(await tab.detail('Rasse suchen'), {
    Bezeichnung: 'Sorrin', Typ: 'insektoid', Heimatwelt: 'Sorrinth', Merkmale: 'Schwarmbewusstsein',
  });
  const sorrinLinks = [{ text: 'Sorrinth', href: planet(5) }];
  assert.deepEqual((await tab.shown()).links, sorrinLinks);
  await followEach(() => tab.search('RasseSuchen', 'Sorrin'), sorrinLinks);

  await tab.search('RasseSuchen', 'er');
  assert.deepEqual(await tab.resultList('Rasse suchen'), RACE_LIST);
  await followEach(() => tab.search('RasseSuchen', 'er'), asLinks(RACE_LIST));

  // The wanderers' home world is the sentinel planet, linked by its name.
  const wandererLinks = [{ text: 'Dummy', href: planet(100) }];
  await tab.openLink(rasse(8));
  assert.deepEqual((await tab.shown()).links, wandererLinks);
  await followEach(() => tab.openLink(rasse(8)), wandererLinks);
});

// --- Planets: search --------------------------------------------------------

const PLANET_LIST = [
  ['Kessarak', planet(10), ''],
  ['Thessaruun', planet(2), 'Alpha-Quadrant'],
  ['Ylvaris', planet(8), 'Delta-Quadrant'],
  ['Ökarion', planet(3), 'Beta-Quadrant'],
];

check('the planet search shows no, one and many hits', async () => {
  await tab.search('PlanetSuchen', NOTHING);
  await expectNoEntries('Planet suchen');

  await tab.search('PlanetSuchen', 'Drakhul');
  assert.deepEqual(await tab.detail('Planet suchen'), {
    Bezeichnung: 'Drakhul', Klasse: 'Y', Quadrant: 'Gamma', Klima: 'giftige Schwefelluft', Monde: '7',
  });
  assert.deepEqual((await tab.shown()).links, []);

  await tab.search('PlanetSuchen', 'ar');
  assert.deepEqual(await tab.resultList('Planet suchen'), PLANET_LIST);
  await followEach(() => tab.search('PlanetSuchen', 'ar'), asLinks(PLANET_LIST));
});

// --- Ships: search, captain links ---------------------------------------------

const SHIP_LIST = [
  ['Seefalke VF-2210', schiff(1), 'Seefalke-Klasse'],
  ['Seefalke II VF-2290', schiff(10), 'Seefalke-Klasse'],
];

check('the ship search shows no, one and many hits and the captain links', async () => {
  await tab.search('SchiffSuchen', NOTHING);
  await expectNoEntries('Raumschiff suchen');

  await tab.search('SchiffSuchen', 'Lachmöwe');
  assert.deepEqual(await tab.detail('Raumschiff suchen'), {
    Bezeichnung: 'Lachmöwe', Registriernummer: 'MH-331', Klasse: 'Möwe-Klasse', Typ: 'Frachter',
    Captain: 'Thalmann, Rüdiger', Indienststellung: '2345', Besatzung: '35', 'Länge': '12,5 Meter',
    Breite: '8 Meter', 'Höhe': '4,25 Meter', Masse: '1250 Tonnen', 'Höchstgeschwindigkeit': '',
    Betreiber: 'Märenfelder Handelsbund', Besonderheit: 'kein Warpantrieb', Status: 'aktiv',
    Bemerkung: 'Heimathafen Märenfeld',
  });
  const lachmoeweLinks = [{ text: 'Thalmann, Rüdiger', href: person(26) }];
  assert.deepEqual((await tab.shown()).links, lachmoeweLinks);
  await followEach(() => tab.search('SchiffSuchen', 'Lachmöwe'), lachmoeweLinks);

  await tab.search('SchiffSuchen', 'Seefalke');
  assert.deepEqual(await tab.resultList('Raumschiff suchen'), SHIP_LIST);
  await followEach(() => tab.search('SchiffSuchen', 'Seefalke'), asLinks(SHIP_LIST));

  const captainLinks = [{ text: 'Varnholt, Ederik', href: person(24) }];
  await tab.openLink(schiff(10));
  assert.deepEqual((await tab.shown()).links, captainLinks);
  await followEach(() => tab.openLink(schiff(10)), captainLinks);

  // A ship without captain (captain 100) has an empty Captain cell and no link.
  await tab.openLink(schiff(4));
  assert.equal((await tab.detail('Raumschiff suchen')).Captain, '');
  assert.deepEqual((await tab.shown()).links, []);
});

// --- Edit searches ------------------------------------------------------------

const BRUECKNER_FORMS = [
  ['Brückner, Gösta', personForm(10), 'Märenfelder'],
  ['Brückner, Hedwig', personForm(11), 'Märenfelder'],
  ['Brückner, Jörn', personForm(12), 'Märenfelder'],
  ['Brückner, Änne', personForm(13), 'Märenfelder'],
  ['Brückner', personForm(14), 'Märenfelder'],  // no given name: sorted last
];

const KORRGASH_FORM = {
  NummerFeld: '17', NameFeld: 'Korrgash', VornameFeld: '', Rasse1Feld: '4', Rasse2Feld: '100',
  GeschlechtFeld: 'm', GeburtsdatumFeld: '', TodesdatumFeld: '', RangFeld: 'Krieger',
  TaetigkeitFeld: '', VaterFeld: '15', MutterFeld: '16', GeschwisterFeld: [],
  GeschwisterFeldVersteckt: '', FamilienstandFeld: 'l', EhepartnerFeld: '100', BemerkungFeld: '',
  Kommando: 'PersonAendernSpeichern',
};

check('the person edit search shows no, one and many hits', async () => {
  await tab.search('PersonAendern', NOTHING);
  await expectNoEntries('Person ändern');

  await tab.search('PersonAendern', 'Korrgash');
  const form = await tab.formValues();
  assert.equal(form.title, 'Person ändern');
  assert.equal(form.target, 'ergebnis', 'the form posts into the frame');
  assert.deepEqual(form.values, KORRGASH_FORM);
  await screenshot('person-formular');

  await tab.search('PersonAendern', 'Brückner');
  assert.deepEqual(await tab.resultList('Person ändern'), BRUECKNER_FORMS);
  await followEach(() => tab.search('PersonAendern', 'Brückner'), asLinks(BRUECKNER_FORMS));
});

check('the planet edit search shows no, one and many hits', async () => {
  await tab.search('PlanetAendern', NOTHING);
  await expectNoEntries('Planet ändern');

  await tab.search('PlanetAendern', 'Sorrinth');
  const form = await tab.formValues();
  assert.equal(form.title, 'Planet ändern');
  assert.deepEqual(form.values, { NummerFeld: '5', BezeichnungFeld: 'Sorrinth', KlasseFeld: 'M',
    QuadrantFeld: 'D', KlimaFeld: 'trocken', MondeFeld: '3', Kommando: 'PlanetAendernSpeichern' });

  const forms = PLANET_LIST.map(([name, href, second]) =>
    [name, planetForm(/Nummer=(\d+)/.exec(href)[1]), second]);
  await tab.search('PlanetAendern', 'ar');
  assert.deepEqual(await tab.resultList('Planet ändern'), forms);
  await followEach(() => tab.search('PlanetAendern', 'ar'), asLinks(forms));
});

// --- Editing and adding through the forms ---------------------------------------

// Typed with umlauts and an apostrophe: the form sends the Windows-1252 bytes.
const KORRGASH_REMARK = "Träger der Klinge 'Zhar'";

check('an edited person is saved and shown so by the next search', async () => {
  await tab.search('PersonAendern', 'Korrgash');
  const frame = tab.frame;
  await frame.fill('#TaetigkeitFeld', 'Waffenmeister');
  await frame.fill('#BemerkungFeld', KORRGASH_REMARK);
  await frame.selectOption('#FamilienstandFeld', 'h');
  await frame.selectOption('#EhepartnerFeld', '22');
  await tab.clickSave('PersonSpeichern');
  assert.equal((await tab.shown()).text, `Person ändern\n${SAVED}`);
  assert.equal(new URL(tab.page.url()).pathname, '/qornarchiv/qorn.html', 'the save stays in the frame');

  await tab.search('PersonSuchen', 'Korrgash');
  assert.deepEqual(await tab.detail('Person suchen'), {
    Name: 'Korrgash', Vorname: '', Rasse: 'Drakhul', Geschlecht: 'männlich', Geburtsdatum: '',
    Todesdatum: '', Rang: 'Krieger', 'Tätigkeit': 'Waffenmeister', Vater: 'Ssarkath', Mutter: 'Vresh',
    Geschwister: '', Familienstand: 'verheiratet', Ehepartner: 'Ix-Mor', Bemerkung: KORRGASH_REMARK,
  });
  await followEach(() => tab.search('PersonSuchen', 'Korrgash'),
    [{ text: 'Ix-Mor', href: person(22) }]);
});

check('an added person gets the next number and is found by the next search', async () => {
  await tab.press('PersonHinzufuegen');
  const frame = tab.frame;
  await frame.fill('#NameFeld', 'Quendris');
  await frame.fill('#VornameFeld', 'Aleth');
  // Nothing is preselected in the add form, so every list is chosen here.
  await frame.selectOption('#Rasse1Feld', '4');
  await frame.selectOption('#Rasse2Feld', '100');
  await frame.selectOption('#GeschlechtFeld', 'w');
  await frame.fill('#GeburtsdatumFeld', '01.01.2350');
  await frame.selectOption('#VaterFeld', '15');
  await frame.selectOption('#MutterFeld', '16');
  await frame.selectOption('#GeschwisterFeld', ['17']);
  await frame.selectOption('#FamilienstandFeld', 'l');
  await frame.selectOption('#EhepartnerFeld', '100');
  await tab.clickSave('PersonSpeichern');
  assert.equal((await tab.shown()).text, `Person hinzufügen\n${SAVED}`);

  await tab.search('PersonSuchen', 'Quendris');
  assert.deepEqual(await tab.detail('Person suchen'), {
    Name: 'Quendris', Vorname: 'Aleth', Rasse: 'Drakhul', Geschlecht: 'weiblich',
    Geburtsdatum: '01.01.2350', Todesdatum: '', Rang: '', 'Tätigkeit': '', Vater: 'Ssarkath',
    Mutter: 'Vresh', Geschwister: 'Korrgash', Familienstand: 'ledig', Ehepartner: '', Bemerkung: '',
  });
  await followEach(() => tab.search('PersonSuchen', 'Quendris'),
    [{ text: 'Korrgash', href: person(17) }]);
  // The largest number other than the sentinel's was 102.
  await tab.search('PersonAendern', 'Quendris');
  assert.equal((await tab.formValues()).values.NummerFeld, '103');
});

check('an edited planet is saved and shown so by the next search', async () => {
  await tab.search('PlanetAendern', 'Tiefenhall');
  const frame = tab.frame;
  const before = await tab.formValues();
  assert.deepEqual(before.preselected.QuadrantFeld, ['K'], 'no quadrant opens with "kein"');
  await frame.selectOption('#QuadrantFeld', 'D');
  await frame.fill('#KlimaFeld', 'neblig und kühl');
  await frame.fill('#MondeFeld', '2');
  await tab.clickSave('PlanetSpeichern');
  assert.equal((await tab.shown()).text, `Planet ändern\n${SAVED}`);

  await tab.search('PlanetSuchen', 'Tiefenhall');
  assert.deepEqual(await tab.detail('Planet suchen'), {
    Bezeichnung: 'Tiefenhall', Klasse: 'D', Quadrant: 'Delta', Klima: 'neblig und kühl', Monde: '2',
  });
});

check('an added planet gets the next number and is found by the next search', async () => {
  await tab.press('PlanetHinzufuegen');
  const frame = tab.frame;
  await frame.fill('#BezeichnungFeld', 'Nerathis');
  await frame.fill('#KlasseFeld', 'M');
  await frame.selectOption('#QuadrantFeld', 'B');
  await frame.fill('#KlimaFeld', 'stürmisch');
  await frame.fill('#MondeFeld', '4');
  await tab.clickSave('PlanetSpeichern');
  assert.equal((await tab.shown()).text, `Planet hinzufügen\n${SAVED}`);

  await tab.search('PlanetSuchen', 'Nerathis');
  assert.deepEqual(await tab.detail('Planet suchen'), {
    Bezeichnung: 'Nerathis', Klasse: 'M', Quadrant: 'Beta', Klima: 'stürmisch', Monde: '4',
  });
  await tab.search('PlanetAendern', 'Nerathis');
  assert.equal((await tab.formValues()).values.NummerFeld, '13', 'the planet after number 12');
});

// --- The title-only and add pages -------------------------------------------------

check('the start page\'s buttons open the four title-only pages and the two add forms', async () => {
  for (const [form, title] of [['RasseAendern', 'Rasse ändern'], ['RasseHinzufuegen', 'Rasse hinzufügen'],
    ['SchiffAendern', 'Raumschiff ändern'], ['SchiffHinzufuegen', 'Raumschiff hinzufügen']]) {
    await tab.press(form);
    await expectHeadAndFootOnly(title, form);
  }

  await tab.press('PersonHinzufuegen');
  const personAdd = await tab.formValues();
  assert.equal(personAdd.title, 'Person hinzufügen');
  assert.equal(personAdd.values.Kommando, 'PersonHinzufuegenSpeichern');
  for (const field of ['NummerFeld', 'NameFeld', 'VornameFeld', 'GeburtsdatumFeld', 'TodesdatumFeld',
    'RangFeld', 'TaetigkeitFeld', 'BemerkungFeld', 'GeschwisterFeldVersteckt']) {
    assert.equal(personAdd.values[field], '', `${field} starts empty`);
  }
  assert.ok(Object.values(personAdd.preselected).every((chosen) => chosen.length === 0),
    'no option of the person add form is preselected');

  await tab.press('PlanetHinzufuegen');
  assert.deepEqual(await tab.formValues(), {
    title: 'Planet hinzufügen', target: 'ergebnis',
    values: { NummerFeld: '', BezeichnungFeld: '', KlasseFeld: '', QuadrantFeld: 'A', KlimaFeld: '',
      MondeFeld: '', Kommando: 'PlanetHinzufuegenSpeichern' },
    preselected: { QuadrantFeld: [] },
  });
});

// --- Logged out ----------------------------------------------------------------------

// Every database page, by the navigation form that asks for it or by its link.
const DATABASE_FORMS = [['PersonSuchen', 'Person suchen'], ['PlanetSuchen', 'Planet suchen'],
  ['RasseSuchen', 'Rasse suchen'], ['SchiffSuchen', 'Raumschiff suchen'],
  ['PersonAendern', 'Person ändern'], ['PlanetAendern', 'Planet ändern']];
const DATABASE_LINKS = [[person(9), 'Person suchen'], [planet(1), 'Planet suchen'],
  [rasse(1), 'Rasse suchen'], [schiff(1), 'Raumschiff suchen'],
  [personForm(9), 'Person ändern'], [planetForm(1), 'Planet ändern']];

async function expectEveryDatabasePageEmpty(site, why) {
  for (const [form, title] of DATABASE_FORMS) {
    await site.search(form, '');
    await expectHeadAndFootOnly(title, `${form} ${why}`);
  }
  await site.press('PersonHinzufuegen');
  await expectHeadAndFootOnly('Person hinzufügen', `PersonHinzufuegen ${why}`);
  for (const [href, title] of DATABASE_LINKS) {
    await site.openLink(href);
    await expectHeadAndFootOnly(title, `${href} ${why}`);
  }
}

check('after logging out every database page shows head and foot only', async () => {
  await tab.openStartPage();
  await tab.logOut();
  await tab.openStartPage();
  await expectEveryDatabasePageEmpty(tab, 'logged out');

  // The planet add form needs no database; its save, logged out, stores nothing.
  await tab.press('PlanetHinzufuegen');
  await tab.frame.fill('#BezeichnungFeld', 'Phantomia');
  await tab.clickSave('PlanetSpeichern');
  await expectHeadAndFootOnly('Planet hinzufügen', 'a planet saved while logged out');
});

check('a wrong password leads back to the login page and serves no database page', async () => {
  assert.equal(await tab.logIn(catalogue, `${catalogue.password}-falsch`), '/qornarchiv/login.html');
  await tab.openStartPage();
  await tab.search('PersonSuchen', 'Ssarkath');
  await expectHeadAndFootOnly('Person suchen', 'after a wrong password');
});

// --- Two browsers, one login ---------------------------------------------------------------

let other;  // a second browser context that never logs in itself

check('a login in one browser serves the other, a logout in the other ends it for both', async () => {
  await other.openStartPage();
  const otherSees = async () => {
    await other.search('PersonSuchen', 'Ssarkath');
    return other.shown();
  };
  assert.ok((await otherSees()).headAndFootOnly, 'nobody is logged in yet');

  assert.equal(await tab.logIn(catalogue, catalogue.password), '/qornarchiv/qorn.html');
  const served = await otherSees();
  assert.ok(served.text.includes('Kriegsherr'), `the other browser is served:\n${served.text}`);

  // A form opened in the first browser, saved after the other one logged out.
  await tab.search('PersonAendern', 'Korrgash');
  await tab.frame.fill('#TaetigkeitFeld', 'Verbannter');
  await other.logOut();

  await tab.clickSave('PersonSpeichern');
  await expectHeadAndFootOnly('Person ändern', 'a save after the other browser logged out');
  await tab.search('PlanetSuchen', 'Drakhul');
  await expectHeadAndFootOnly('Planet suchen', 'a search after the other browser logged out');
  await other.openStartPage();
  assert.ok((await otherSees()).headAndFootOnly, 'the other browser is logged out as well');
});

check('nothing sent while logged out was stored', async () => {
  await tab.openStartPage();
  assert.equal(await tab.logIn(catalogue, catalogue.password), '/qornarchiv/qorn.html');
  await tab.search('PersonSuchen', 'Korrgash');
  assert.equal((await tab.detail('Person suchen'))['Tätigkeit'], 'Waffenmeister');
  await tab.search('PlanetSuchen', 'Phantomia');
  await expectNoEntries('Planet suchen');
  await screenshot('wieder-angemeldet');
});

// --- Running it ------------------------------------------------------------------------------

// --- Through nginx ---------------------------------------------------------------------------

// nginx answers with the test's certificate, sends plain HTTP on to HTTPS,
// serves the static files itself and passes the health page on.
async function checkNginx(proxy) {
  const secure = `https://127.0.0.1:${proxy.httpsPort}`;
  const login = await fetchOnce(`${secure}/qornarchiv/login.html`, proxy.certificate);
  assert.equal(login.status, 200, 'the login page over HTTPS, checked against the certificate');
  const plain = await fetchOnce(`http://127.0.0.1:${proxy.httpPort}/qornarchiv/login.html`);
  assert.equal(plain.status, 301);
  assert.match(plain.headers.location, /^https:\/\/127\.0\.0\.1(:\d+)?\/qornarchiv\/login\.html$/);
  const health = await fetchOnce(`${secure}/healthz`, proxy.certificate);
  assert.equal(health.status, 200);
  assert.ok(health.body.startsWith('serving\n'), health.body);
}

// The host saw the extension's requests and none of the static files.
function checkServedByWhom(proxy) {
  const hostLog = readFileSync(join(catalogue.scratch, 'access.log'), 'utf8');
  assert.match(hostLog, /POST \/qornarchiv\/qornisapi\.dll/, 'the logins reached the host');
  // The browser's address, as nginx forwarded it, not the proxy's own
  // (/healthz, for monitoring on the machine, is passed on without it).
  const clients = new Set(hostLog.split('\n').filter((line) => line.includes('qornisapi.dll'))
    .map((line) => line.split(' ')[0]));
  assert.deepEqual([...clients], ['127.0.0.1'], `the host logged the browser's address (${[...clients]})`);
  assert.doesNotMatch(hostLog, /GET \/qornarchiv\/(qorn|login)\.html/, 'nginx serves the static pages');
  const proxyLog = readFileSync(proxy.accessLog, 'utf8');
  assert.match(proxyLog, /"GET \/qornarchiv\/qorn\.html HTTP\/[\d.]+" 200/);
  assert.doesNotMatch(proxyLog, /" 403 /, 'no request was refused as cross-site');
  // The links that carry a query (the logout, a record's page) were logged by their path only.
  assert.match(proxyLog, /"GET \/qornarchiv\/qornisapi\.dll HTTP\/[\d.]+" 200/);
  assert.doesNotMatch(proxyLog, /Kommando|Passwort/, 'nginx logged no query string');
}

// Behind nginx the host believes the proxy's X-Forwarded-* headers (the
// scheme the browser used), as the shipped isapihost.conf has it.
const hostArguments = nginxConf ? ['--trusted-proxy', PROXY_ADDRESS] : [];
const site = await startSite({ isapihost, extension, siteDir, chromium, chromiumPath, hostArguments }, catalogue);
const { host, browser } = site;
let { base } = site;
let proxy = null;
let failed = false;
try {
  const viewport = { viewport: { width: 1366, height: 768 } };
  if (nginxConf) {
    proxy = await startNginx({ conf: nginxConf, scratch: catalogue.scratch, siteDir,
      hostPort: Number(new URL(base).port) });
    base = `https://127.0.0.1:${proxy.httpsPort}/qornarchiv`;
    viewport.ignoreHTTPSErrors = true;  // the test's own certificate, checked in checkNginx
    await checkNginx(proxy);
    console.log('ok - nginx answers over HTTPS with the certificate, redirects HTTP, passes /healthz on');
  }
  tab = new SiteTab(await (await browser.newContext(viewport)).newPage(), base);
  other = new SiteTab(await (await browser.newContext(viewport)).newPage(), base);
  for (const [name, run] of checks) {
    await run();
    console.log(`ok - ${name} (${backend})`);
  }
  if (proxy) {
    checkServedByWhom(proxy);
    console.log('ok - nginx served the static files, the host every extension request');
  }
} catch (error) {
  failed = true;
  console.error(`not ok - ${error.stack || error.message}`);
  await screenshot('fehler').catch(() => {});
} finally {
  if (proxy && await stopNginx(proxy.child) !== 0) {
    failed = true;
    console.error('not ok - nginx did not exit cleanly');
  }
  if (!await stopSite({ host, browser })) failed = true;
  try {
    catalogue.remove();
  } catch (error) {
    failed = true;
    console.error(`not ok - ${error.message}`);
  }
}
process.exit(failed ? 1 : 0);
