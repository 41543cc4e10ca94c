// Counts tokens off the page's main thread: building the rank table alone takes a few hundred
// milliseconds.
import { createCl100kCounter } from "./cl100k";
import { countAll, type CountRequest } from "./countAll";

const counter = createCl100kCounter();

self.onmessage = (event: MessageEvent<CountRequest>) => {
  self.postMessage({ id: event.data.id, results: countAll(counter, event.data.texts) });
};
