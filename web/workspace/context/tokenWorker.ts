// Counts tokens off the page's main thread: a long text, or a long run of one character, takes
// hundreds of milliseconds.
import { createCl100kCounter, loadCl100kRanks } from "./cl100k";
import { countAll, type CountRequest } from "./countAll";

const counter = loadCl100kRanks().then(createCl100kCounter);
// Ranks that cannot load end the worker with an error, which hands its requests to the page.
counter.catch((error: unknown) => {
  setTimeout(() => {
    throw error;
  });
});

self.onmessage = (event: MessageEvent<CountRequest>) => {
  void counter.then((cl100k) => self.postMessage({ id: event.data.id, results: countAll(cl100k, event.data.texts) }));
};
